/*
 * Hands the user's deemphasis, mono and band choices to the receivers' settings and reports the
 * outcome. A problem travels as text, an empty one meaning that all went well; the dialog is
 * notified even after a refusal. Separately, the receiver's mute is kept combined with the hold on
 * its sound.
 */
#include "receiver/receiver_switch.h"
#include "ui/tuner_dialog.h"

namespace {

constexpr char NO_SETTINGS[] = "This kxtune has no receivers to change settings of.";

}  // namespace

void TunerDialog::tell(const std::string& problem) {
    if (!problem.empty() && window_) {
        window_->showNotice(problem);
    }
}

std::string TunerDialog::setDeemphasis(int microseconds) {
    ListenerSettings* settings = receivers_ ? receivers_->listenerSettings() : nullptr;
    std::string problem = settings ? settings->setDeemphasis(microseconds) : NO_SETTINGS;
    tell(problem);
    reportProblem();
    notify(TunerChange::Settings);
    return problem;
}

std::string TunerDialog::setForcedMono(bool mono) {
    ListenerSettings* settings = receivers_ ? receivers_->listenerSettings() : nullptr;
    std::string problem = settings ? settings->setForcedMono(mono) : NO_SETTINGS;
    tell(problem);
    reportProblem();
    notify(TunerChange::Settings);
    return problem;
}

// The frequency moves into the new band where it lies outside, and is tuned again.
std::string TunerDialog::chooseBand(const std::string& name) {
    ListenerSettings* settings = receivers_ ? receivers_->listenerSettings() : nullptr;
    if (!settings) {
        return NO_SETTINGS;
    }
    // A scan under way ends before the band changes beneath it.
    stopScan();
    std::string problem = settings->chooseBand(name);
    tell(problem);
    takeCapabilities();
    if (window_) {
        retuneAndShow();
    }
    notify(TunerChange::Settings);
    return problem;
}

void TunerDialog::followSoundHold() {
    bool held = receivers_ && receivers_->soundAwaited();
    // Only a change of the hold goes further, so this can be called repeatedly.
    if (held == soundHeld_) {
        return;
    }
    soundHeld_ = held;
    if (receiver_->canMute()) {
        // Either reason mutes: when a hold ends, a user's own mute stays in force.
        receiver_->setMuted(muted_ || held);
    }
}
