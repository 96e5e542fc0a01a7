#include <chrono>

#include "resources/resource_ids.h"
#include "receiver/band.h"
#include "ui/frequency_text.h"
#include "ui/tuner_dialog.h"

namespace {

constexpr Frequency FINE_STEP = 5;
constexpr std::uint16_t CARRIAGE_RETURN = 13;

}  // namespace

// Any other command ends a scan first and acts from where the scan had come; every command
// ends a survey.
void TunerDialog::command(std::uint16_t id) {
    cancelSurvey();
    if (id != BTN_SCAN_UP && id != BTN_SCAN_DOWN) {
        stopScan();
    }
    switch (id) {
        case BTN_STATION_UP:
        case BTN_STATION_DOWN:
            stationStep(id == BTN_STATION_UP);
            break;
        case BTN_FINE_UP:
        case BTN_FINE_DOWN:
            fineStep(id == BTN_FINE_UP);
            break;
        case BTN_SET_PICK:
            toggleSetMode();
            break;
        case BTN_SCAN_DOWN:
        case BTN_SCAN_UP:
            scan(id == BTN_SCAN_UP);
            break;
        default:
            if (id >= BTN_PRESET_1 && id <= BTN_PRESET_12) {
                presetPressed(id - BTN_PRESET_1);
            } else {
                retuneAndShow();
            }
    }
}

void TunerDialog::character(std::uint16_t character) {
    if (character == CARRIAGE_RETURN) {
        stopScan();
        cancelSurvey();
        takeTypedFrequency();
    }
}

// To the nearest channel above or below, whatever grid the frequency is on.
void TunerDialog::stationStep(bool up) {
    Frequency& f = state_.currentFrequency;
    if (up && f < band_.highestChannel) {
        f += band_.spacing - band_.offChannel(f);
    } else if (!up && f > band_.lowest) {
        Frequency below = band_.offChannel(f);
        f -= below == 0 ? band_.spacing : below;
    }
    retuneAndShow();
}

void TunerDialog::fineStep(bool up) {
    Frequency& f = state_.currentFrequency;
    if (up && f + FINE_STEP <= band_.highestFine) {
        f += FINE_STEP;
    } else if (!up && f - FINE_STEP >= band_.lowest) {
        f -= FINE_STEP;
    }
    retuneAndShow();
}

void TunerDialog::presetPressed(int slot) {
    Frequency& preset = state_.presets[static_cast<std::size_t>(slot)];
    if (setMode_) {
        setMode_ = false;
        preset = state_.currentFrequency;
        window_->setItemText(BTN_SET_PICK, "Set");
        notify(TunerChange::SetMode);
        notify(TunerChange::Presets);
    } else if (preset != 0 && band_ != CARD_BAND && !band_.reaches(preset)) {
        window_->showNotice(outOfBandNotice(preset));
        return;
    } else if (preset != 0) {
        state_.currentFrequency = preset;
    } else {
        preset = state_.currentFrequency;
        notify(TunerChange::Presets);
        return;
    }
    retuneAndShow();
}

void TunerDialog::toggleSetMode() {
    window_->setItemText(BTN_SET_PICK, setMode_ ? "Set" : "Pick");
    setMode_ = !setMode_;
    notify(TunerChange::SetMode);
}

// Steps 200 kHz at a time until the receiver hears a station or the pass is done. A step that
// leaves the band wraps to its far end. A pass begun off the channel grid never meets its start
// again: after as many steps as the band has channels, it goes back to the start and ends there.
// Each step settles while the event loop runs on, so the window, the bus and the close request
// are served throughout; a scan button pressed during a scan ends it.
void TunerDialog::scan(bool up) {
    if (scan_) {
        stopScan();
        return;
    }
    scan_ = Scan{up, state_.currentFrequency, 0, 0, std::nullopt, false};
    notify(TunerChange::Scanning);
    if (seeks_) {
        seekStep();
        return;
    }
    scanStep();
}

void TunerDialog::scanStep() {
    Frequency& f = state_.currentFrequency;
    f = scan_->up ? f + band_.spacing : f - band_.spacing;
    if (!band_.contains(f)) {
        f = scan_->up ? band_.lowest : band_.highestChannel;
    }
    if (++scan_->steps > band_.channelCount()) {
        f = scan_->start;
    }
    retuneAndShow();
    if (signalSettles_) {
        scan_->readings = 0;
        scan_->lastReading.reset();
        window_->after(SETTLING_READINGS_APART, [this] { scanReading(); });
        return;
    }
    window_->after(settling_, [this] { scanSettled(); });
}

void TunerDialog::scanSettled() {
    if (!scan_) {
        return;
    }
    std::uint8_t status = receiver_->readStatus();
    // A receiver that has not yet measured the channel is asked again shortly.
    if (!receiver_->statusCurrent()) {
        window_->after(SETTLING_READINGS_APART, [this] { scanSettled(); });
        return;
    }
    scanHeard(status);
}

void TunerDialog::scanHeard(std::uint8_t status) {
    if (!(status & STATUS_NO_SIGNAL) || state_.currentFrequency == scan_->start) {
        stopScan();
        return;
    }
    scanStep();
}

void TunerDialog::stopScan() {
    if (scan_) {
        if (scan_->seeking) {
            receiver_->tuneTo(state_.currentFrequency);  // where the window says it is
        }
        scan_.reset();
        notify(TunerChange::Scanning);
    }
}

// The card ignores a frequency it cannot tune; a radio with a band of its own says why.
void TunerDialog::takeTypedFrequency() {
    window_->queryItemText(ENT_FREQUENCY, state_.frequencyText, FREQUENCY_TEXT_SIZE);
    if (!takeFrequencyText() && band_ != CARD_BAND &&
        parseFrequencyText(state_.frequencyText) != 0) {
        window_->showNotice(outOfBandNotice(parseFrequencyText(state_.frequencyText)));
    }
}

std::string TunerDialog::bandText() const {
    char low[FORMATTED_FREQUENCY_SIZE];
    char high[FORMATTED_FREQUENCY_SIZE];
    formatFrequencyText(low, band_.lowest);
    formatFrequencyText(high, band_.highestChannel);
    return std::string(low) + " to " + high + " MHz";
}

std::string TunerDialog::outOfBandNotice(Frequency f) const {
    char text[FORMATTED_FREQUENCY_SIZE];
    formatFrequencyText(text, f);
    return receiver_->displayName() + " does not tune " + text + " MHz: it tunes " + bandText() +
           ".";
}

bool TunerDialog::takeFrequencyText() {
    Frequency typed = parseFrequencyText(state_.frequencyText);
    if (!band_.contains(typed)) {
        return false;
    }
    state_.currentFrequency = typed;
    retuneAndShow();
    return true;
}
