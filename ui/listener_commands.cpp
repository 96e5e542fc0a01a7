#include "receiver/receiver_switch.h"
#include "ui/tuner_dialog.h"

void TunerDialog::tell(const std::string& problem) {
    if (!problem.empty() && window_) {
        window_->showNotice(problem);
    }
}

void TunerDialog::setDeemphasis(int microseconds) {
    if (ListenerSettings* settings = receivers_ ? receivers_->listenerSettings() : nullptr) {
        tell(settings->setDeemphasis(microseconds));
        reportProblem();
        notify(TunerChange::Settings);
    }
}

void TunerDialog::setForcedMono(bool mono) {
    if (ListenerSettings* settings = receivers_ ? receivers_->listenerSettings() : nullptr) {
        tell(settings->setForcedMono(mono));
        reportProblem();
        notify(TunerChange::Settings);
    }
}

// The frequency moves into the new band where it lies outside, and is tuned again.
void TunerDialog::chooseBand(const std::string& name) {
    ListenerSettings* settings = receivers_ ? receivers_->listenerSettings() : nullptr;
    if (!settings) {
        return;
    }
    stopScan();
    tell(settings->chooseBand(name));
    takeCapabilities();
    if (window_) {
        retuneAndShow();
    }
    notify(TunerChange::Settings);
}

void TunerDialog::followSoundHold() {
    bool held = receivers_ && receivers_->soundAwaited();
    if (held == soundHeld_) {
        return;
    }
    soundHeld_ = held;
    if (receiver_->canMute()) {
        receiver_->setMuted(muted_ || held);
    }
}
