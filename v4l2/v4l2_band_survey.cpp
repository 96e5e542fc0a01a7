/*
 * Runs a band survey as a state machine: the constructor tunes to the lowest channel, and each
 * step() does one phase's work and returns the wait before the next, or nothing once the survey is
 * over. A channel settles first; if it has a signal, the survey stays for its RDS, then tunes or
 * seeks onward. The radio is held by reference and must outlive the survey, since even the
 * destructor may tune it back.
 */
#include "v4l2/v4l2_band_survey.h"

#include <algorithm>

#include "receiver/receiver.h"

V4l2BandSurvey::V4l2BandSurvey(Receiver& radio, const Band& band, Frequency tunedBefore,
                               bool seeks)
    : radio_(radio),
      band_(band),
      tunedBefore_(tunedBefore),
      seeks_(seeks),
      settlingLimit_(radio.capabilities().settling) {
    tuneTo(band.lowest);
}

V4l2BandSurvey::~V4l2BandSurvey() {
    end();
}

std::chrono::milliseconds V4l2BandSurvey::tuneTo(Frequency channel) {
    channel_ = channel;
    radio_.tuneTo(channel);
    since_ = Clock::now();
    // Cleared so that a reading of the channel before cannot agree with the first one here.
    lastReading_.reset();
    phase_ = Phase::Settling;
    return SETTLING_READINGS_APART;
}

std::optional<std::chrono::milliseconds> V4l2BandSurvey::step() {
    switch (phase_) {
        case Phase::Settling:
            return settle();
        case Phase::Staying:
            return stay();
        case Phase::Seeking:
            return seek();
        case Phase::Over:
            break;
    }
    return std::nullopt;
}

// A reading that agrees with the one before, or the last one the settling time allows, counts.
std::optional<std::chrono::milliseconds> V4l2BandSurvey::settle() {
    std::uint8_t status = radio_.readStatus();
    // The settling counts from when the radio has told of the channel at all.
    if (!radio_.statusCurrent()) {
        since_ = Clock::now();
        return SETTLING_READINGS_APART;
    }
    std::optional<int> signal = radio_.signalStrength();
    std::pair reading{status, signal};
    // The first reading finds nothing to compare with and never agrees, so a channel takes at
    // least two unless the settling time has already run out.
    bool agreed = lastReading_ == reading;
    lastReading_ = reading;
    if (!agreed && Clock::now() - since_ < settlingLimit_) {
        return SETTLING_READINGS_APART;
    }
    // Frequencies count in 10 kHz units, so 8750 is entered as 87.5 MHz; a radio that gives no
    // signal strength is entered as 0.
    levels_.push_back({channel_ / 100.0, static_cast<float>(signal.value_or(0))});
    if (status & STATUS_NO_SIGNAL) {
        return moveOn();
    }
    station_ = SurveyedStation{};
    station_.frequency = channel_;
    station_.signal = radio_.signalMeasure();
    station_.stereo = !(status & STATUS_MONO);
    phase_ = Phase::Staying;
    since_ = Clock::now();
    return RDS_READINGS_APART;
}

std::optional<std::chrono::milliseconds> V4l2BandSurvey::stay() {
    radio_.readStatus();
    station_.name = radio_.stationName();
    station_.programmeType = radio_.programmeType();
    bool told = !station_.name.empty() && station_.programmeType >= 0;
    // Both name and programme type end the stay early. After the limit the station is recorded all
    // the same, with whatever has come by then.
    if (!told && Clock::now() - since_ < NO_RDS_LIMIT) {
        return RDS_READINGS_APART;
    }
    stations_.push_back(station_);
    return moveOn();
}

// The next channel, or the next station the device finds; nothing once the band is done.
std::optional<std::chrono::milliseconds> V4l2BandSurvey::moveOn() {
    if (channel_ >= band_.highestChannel) {
        end();
        return std::nullopt;
    }
    if (seeks_) {
        radio_.startSeek(true, band_, false);
        phase_ = Phase::Seeking;
        return SEEK_LOOKS_APART;
    }
    return tuneTo(channel_ + band_.spacing);
}

std::optional<std::chrono::milliseconds> V4l2BandSurvey::seek() {
    std::optional<Frequency> found = radio_.seekEnded();
    if (!found) {
        return SEEK_LOOKS_APART;
    }
    // A seek that stops at or below the channel it left has found nothing new; going on from there
    // could circle the band without end.
    if (*found <= channel_ || !band_.contains(*found)) {
        end();  // nothing further up the band
        return std::nullopt;
    }
    // The device is there already; the signal is read as after any tune.
    channel_ = *found;
    since_ = Clock::now();
    lastReading_.reset();
    phase_ = Phase::Settling;
    return SETTLING_READINGS_APART;
}

void V4l2BandSurvey::end() {
    // The destructor calls this too, after a survey that may have ended long before: the radio is
    // tuned back once, and not pulled away from where it has gone since.
    if (phase_ == Phase::Over) {
        return;
    }
    phase_ = Phase::Over;
    radio_.tuneTo(tunedBefore_);
}

double V4l2BandSurvey::progress() const {
    if (phase_ == Phase::Over) {
        return 1.0;
    }
    double span = band_.highestChannel - band_.lowest;
    // Held at 0.99 until the survey is over, since the last channel still has to be measured. From
    // 8750 to 10800, channel 9775 gives 1025 / 2050 = 0.5; a band of a single channel gives 0
    // rather than a division by zero.
    return span > 0 ? std::clamp((channel_ - band_.lowest) / span, 0.0, 0.99) : 0.0;
}
