#include <chrono>

#include "resources/resource_ids.h"
#include "receiver/band.h"
#include "ui/frequency_text.h"
#include "ui/tuner_dialog.h"

namespace {

constexpr Frequency FINE_STEP = 5;
constexpr Frequency CHANNEL_SPACING = 20;
constexpr Frequency CHANNEL_COUNT = (HIGHEST_CHANNEL - LOWEST_FREQUENCY) / CHANNEL_SPACING + 1;
constexpr auto SCAN_SETTLING = std::chrono::milliseconds(50);
constexpr std::uint16_t CARRIAGE_RETURN = 13;

// How far f lies above the channel below it: 0 on a channel (f mod 20 = 10).
Frequency offChannel(Frequency f) {
    return (f + CHANNEL_SPACING / 2) % CHANNEL_SPACING;
}

}  // namespace

// Any other command ends a scan first and acts from where the scan had come.
void TunerDialog::command(std::uint16_t id) {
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
        takeTypedFrequency();
    }
}

// To the nearest channel above or below, whatever grid the frequency is on.
void TunerDialog::stationStep(bool up) {
    Frequency& f = state_.currentFrequency;
    if (up && f < HIGHEST_CHANNEL) {
        f += CHANNEL_SPACING - offChannel(f);
    } else if (!up && f > LOWEST_FREQUENCY) {
        Frequency below = offChannel(f);
        f -= below == 0 ? CHANNEL_SPACING : below;
    }
    retuneAndShow();
}

void TunerDialog::fineStep(bool up) {
    Frequency& f = state_.currentFrequency;
    if (up && f + FINE_STEP <= HIGHEST_FINE_FREQUENCY) {
        f += FINE_STEP;
    } else if (!up && f - FINE_STEP >= LOWEST_FREQUENCY) {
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
    scan_ = Scan{up, state_.currentFrequency, 0};
    notify(TunerChange::Scanning);
    scanStep();
}

void TunerDialog::scanStep() {
    Frequency& f = state_.currentFrequency;
    f = scan_->up ? f + CHANNEL_SPACING : f - CHANNEL_SPACING;
    if (!inBand(f)) {
        f = scan_->up ? LOWEST_FREQUENCY : HIGHEST_CHANNEL;
    }
    if (++scan_->steps > CHANNEL_COUNT) {
        f = scan_->start;
    }
    retuneAndShow();
    window_->after(SCAN_SETTLING, [this] { scanSettled(); });
}

void TunerDialog::scanSettled() {
    if (!scan_) {
        return;
    }
    if (!(receiver_->readStatus() & STATUS_NO_SIGNAL) || state_.currentFrequency == scan_->start) {
        stopScan();
        return;
    }
    scanStep();
}

void TunerDialog::stopScan() {
    if (scan_) {
        scan_.reset();
        notify(TunerChange::Scanning);
    }
}

void TunerDialog::takeTypedFrequency() {
    window_->queryItemText(ENT_FREQUENCY, state_.frequencyText, FREQUENCY_TEXT_SIZE);
    takeFrequencyText();
}

bool TunerDialog::takeFrequencyText() {
    Frequency typed = parseFrequencyText(state_.frequencyText);
    if (!inBand(typed)) {
        return false;
    }
    state_.currentFrequency = typed;
    retuneAndShow();
    return true;
}
