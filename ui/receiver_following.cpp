#include "resources/resource_ids.h"
#include "ui/tuner_dialog.h"

// A receiver that works its device off the window's thread hears back from it between ticks.
void TunerDialog::followReceiver() {
    if (opening_ && !receiver_->opening()) {
        receiverOpened();
    }
    if (auto held = receiver_->volumeHeld(); held && *held != state_.volumeLevel) {
        state_.volumeLevel = static_cast<VolumeLevel>(*held);
        window_->setSliderArm(SLD_VOLUME, state_.volumeLevel);
        notify(TunerChange::Volume);
    }
    // While the sound is awaited the radio is held muted, whatever the listener chose.
    if (!soundHeld_ && receiver_->canMute()) {
        if (auto held = receiver_->mutedHeld(); held && *held != muted_) {
            muted_ = *held;
            notify(TunerChange::Muted);
        }
    }
}

// Only now is it known what the device can do, and under which name.
void TunerDialog::receiverOpened() {
    Frequency before = state_.currentFrequency;
    takeCapabilities();
    std::string title = receiver_->displayName();
    window_->setTitle(stationNameShown_.empty() ? title : title + " - " + stationNameShown_);
    if (state_.currentFrequency != before) {
        retuneAndShow();
    }
    notify(TunerChange::Receiver);
}
