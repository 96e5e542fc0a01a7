// The scan steps of receivers whose device does more than the card: a seek of its own, or a
// signal that climbs for a while after a tune.

#include "ui/tuner_dialog.h"

namespace {
// How often a scan looks whether the device's seek has ended.
constexpr std::chrono::milliseconds SEEK_LOOKS_APART{50};
}  // namespace

// A reading that agrees with the one before counts, or the last one the settling time allows:
// a channel without a station is left after two readings, a station once its signal is steady.
void TunerDialog::scanReading() {
    if (!scan_) {
        return;
    }
    std::uint8_t status = receiver_->readStatus();
    // A device still tuning has told nothing of the channel yet.
    if (!receiver_->statusCurrent()) {
        window_->after(SETTLING_READINGS_APART, [this] { scanReading(); });
        return;
    }
    std::pair reading{status, receiver_->signalStrength()};
    bool agreed = scan_->lastReading == reading;
    scan_->lastReading = reading;
    if (!agreed && ++scan_->readings * SETTLING_READINGS_APART < settling_) {
        window_->after(SETTLING_READINGS_APART, [this] { scanReading(); });
        return;
    }
    scanHeard(status);
}

// The device searches round the band from where it is; the window shows where it stopped, or
// the frequency it began at when it found nothing.
void TunerDialog::seekStep() {
    if (!scan_) {
        return;
    }
    if (!scan_->seeking) {
        scan_->seeking = true;
        receiver_->startSeek(scan_->up, band_, true);
    }
    std::optional<Frequency> found = receiver_->seekEnded();
    if (!found) {
        window_->after(SEEK_LOOKS_APART, [this] { seekStep(); });
        return;
    }
    scan_->seeking = false;
    state_.currentFrequency = *found != 0 && band_.contains(*found) ? *found : scan_->start;
    retuneAndShow();
    stopScan();
}
