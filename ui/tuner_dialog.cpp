/*
 * Joins the tuner's window to the receiver in use: input from the window changes state_ and the
 * receiver, and what the receiver then reports goes back to the window, the listener and the
 * survey watchers through notify(). Changes of frequency meet in retuneAndShow(), and a status
 * timer follows what changes by itself. Commands that change the station or the receiver first end
 * a running scan or survey, which would otherwise go on tuning. The window is attached by
 * initialize() and let go by destroy().
 */
#include "ui/tuner_dialog.h"

#include <algorithm>
#include <cstring>

#include "receiver/played_sound.h"
#include "receiver/receiver_switch.h"
#include "resources/dialog_template.h"
#include "resources/resource_ids.h"
#include "ui/frequency_text.h"

void TunerDialog::initialize(DialogWindow& window) {
    window_ = &window;
    // Comes after window_ is set, because it may have to disable the volume slider there.
    takeCapabilities();
    PointerHandle app = window.loadPointer(PTR_APP);
    window.addWindowListEntry(receiver_->displayName().c_str(), app);
    if (app != 0) {
        window.setFrameIcon(app);
    }
    stereo_ = window.loadPointer(PTR_STEREO);
    mono_ = window.loadPointer(PTR_MONO);
    signal_ = window.loadPointer(PTR_SIGNAL);
    noSignal_ = window.loadPointer(PTR_NO_SIGNAL);
    receiver_->setVolume(state_.volumeLevel);
    retuneAndShow();
    window.setSliderArm(SLD_VOLUME, state_.volumeLevel);
}

// The card is not asked while minimised, nor during a scan, whose steps read it themselves.
void TunerDialog::timerTick(std::uint16_t timerId) {
    if (timerId == TIMER_STATUS) {
        // Both run ahead of the test below, so they go on while the window is minimised or a scan
        // or survey is running.
        followSoundHold();
        followReceiver();
    }
    // A minimised window still gets its status where reading it costs the receiver nothing.
    if ((minimised_ && !statusFree_) || scan_ || survey_ || timerId != TIMER_STATUS) {
        return;
    }
    bool measuredBefore = statusMeasured_;
    statusNow_ = receiver_->readStatus() & (STATUS_MONO | STATUS_NO_SIGNAL);
    statusMeasured_ = receiver_->statusCurrent();
    // The exclusive or leaves the bits that differ: if only STATUS_NO_SIGNAL went from set to
    // clear, the signal icon is redrawn and the stereo one is left alone.
    std::uint8_t changed = (statusNow_ ^ statusShown_) & (STATUS_MONO | STATUS_NO_SIGNAL);
    if (statusNow_ != statusShown_) {
        if (changed & STATUS_MONO) {
            window_->postIconPicture(ICO_STEREO, statusNow_ & STATUS_MONO ? mono_ : stereo_);
        }
        if (changed & STATUS_NO_SIGNAL) {
            window_->postIconPicture(ICO_SIGNAL,
                                     statusNow_ & STATUS_NO_SIGNAL ? noSignal_ : signal_);
        }
    }
    statusShown_ = statusNow_;
    // A status with the same bits is news too when it has just become a real measurement, or
    // stopped being one.
    if (changed != 0 || statusMeasured_ != measuredBefore) {
        notify(TunerChange::Status);
    }
    showRadioData();
    reportProblem();
}

void TunerDialog::control(std::uint16_t id, std::uint16_t code, std::uint32_t position) {
    if (id == SLD_VOLUME && (code == SLN_CHANGE || code == SLN_SLIDERTRACK)) {
        state_.volumeLevel = static_cast<VolumeLevel>(position / SLIDER_SPACING);
        receiver_->setVolume(state_.volumeLevel);
        // The receiver may hold another level than the one asked for; the state and the slider
        // then follow the receiver.
        if (auto held = receiver_->volumeHeld(); held && *held != state_.volumeLevel) {
            state_.volumeLevel = static_cast<VolumeLevel>(*held);
            window_->setSliderArm(SLD_VOLUME, state_.volumeLevel);
        }
        reportProblem();
        notify(TunerChange::Volume);
    }
}

// A slider left where it is reports nothing, so choosing the level it is at writes nothing.
void TunerDialog::chooseVolume(VolumeLevel level) {
    if (level == state_.volumeLevel) {
        return;
    }
    // Takes the same path as a moved slider. The position is an exact multiple of the spacing, so
    // the division in control() gives the level back.
    control(SLD_VOLUME, SLN_CHANGE, std::uint32_t{level} * SLIDER_SPACING);
    // control() moves the slider only when the receiver held another level, so it is set here for
    // the usual case.
    window_->setSliderArm(SLD_VOLUME, state_.volumeLevel);
}

// Only where the receiver can mute; muting is not remembered across receivers or runs.
void TunerDialog::setMuted(bool muted) {
    if (!receiver_->canMute() || muted == muted_) {
        return;
    }
    receiver_->setMuted(muted || soundHeld_);
    // While the sound is held the receiver is muted whatever the user chose, so its own answer
    // would say nothing of that choice; muted_ then keeps the wish for when the hold ends.
    muted_ = soundHeld_ ? muted : receiver_->mutedHeld().value_or(muted);
    reportProblem();
    notify(TunerChange::Muted);
}

void TunerDialog::minimiseChanged(bool minimised) {
    minimised_ = minimised;
    // No status is read from now on, so the last one stops counting as measured.
    if (minimised && !statusFree_ && statusMeasured_) {
        statusMeasured_ = false;
        notify(TunerChange::Status);
    }
}

void TunerDialog::destroy() {
    // The scan and the survey end while the window is still there, since both work through it.
    stopScan();
    cancelSurvey();
    if (window_) {
        window_->removeWindowListEntry();
        window_ = nullptr;
    }
}

void TunerDialog::retuneAndShow() {
    receiver_->tuneTo(state_.currentFrequency);
    // Leaves any time shift, so that the sound heard is not the stored sound of the station
    // before.
    goLive();
    // The status shown belongs to the frequency before, until timerTick() reads a new one.
    statusMeasured_ = false;
    formatFrequencyText(state_.frequencyText, state_.currentFrequency);
    window_->setItemText(ENT_FREQUENCY, state_.frequencyText);
    showRadioData();
    reportProblem();
    notify(TunerChange::Frequency);
}

// The text goes through the same buffer as the field's, cut to the length the field's reading
// allows.
bool TunerDialog::enterFrequency(std::string_view text) {
    stopScan();
    cancelSurvey();
    // One place is left for the closing zero, as the view's text need not end in one. Longer text
    // is cut, not refused.
    std::size_t length = std::min<std::size_t>(text.size(), FREQUENCY_TEXT_SIZE - 1);
    std::memcpy(state_.frequencyText, text.data(), length);
    state_.frequencyText[length] = '\0';
    return takeFrequencyText();
}

void TunerDialog::returnTo(Frequency frequency) {
    stopScan();
    cancelSurvey();
    // The frequency is set as given, without the reading of text that enterFrequency() goes
    // through, so the caller passes one known to be good.
    state_.currentFrequency = frequency;
    retuneAndShow();
}

void TunerDialog::useReceiver(Receiver& receiver) {
    stopScan();
    endSurvey(false, false);
    receiver_ = &receiver;
    takeCapabilities();
    // The mute does not carry over, but the new receiver's sound may still be awaited, which holds
    // it muted on its own account.
    muted_ = false;
    soundHeld_ = receivers_ && receivers_->soundAwaited();
    if (!window_) {
        return;
    }
    // Emptied so that the new receiver's name and text count as changes. If it has neither,
    // showRadioData() returns early, which is why the title and the tool tip are set here
    // directly.
    stationNameShown_.clear();
    radioTextShown_.clear();
    window_->setTitle(receiver_->displayName());
    window_->setItemToolTip(ENT_FREQUENCY, {});
    receiver_->setVolume(state_.volumeLevel);
    retuneAndShow();
    notify(TunerChange::Receiver);
}

// A frequency the new band does not hold moves to its nearest end.
void TunerDialog::takeCapabilities() {
    opening_ = receiver_->opening();
    ReceiverCapabilities capabilities = receiver_->capabilities();
    statusFree_ = capabilities.statusCostsNothing;
    settling_ = capabilities.settling;
    ListenerSettings* settings = receivers_ ? receivers_->listenerSettings() : nullptr;
    seeks_ = capabilities.hardwareSeek;
    signalSettles_ = capabilities.signalSettles;
    // The listener's own band, where there are settings for one, goes before the receiver's
    // ranges.
    band_ = settings ? settings->band() : bandFor(capabilities.ranges);
    // The card's window is told nothing: its slider always works.
    bool volume = capabilities.volume != VolumeControl::None;
    if (volume != volumeWorks_) {
        volumeWorks_ = volume;
        window_->setItemEnabled(SLD_VOLUME, volume);
        window_->setItemToolTip(
            SLD_VOLUME, volume ? std::string() : receiver_->displayName() + " has no volume control");
    }
    if (band_ != CARD_BAND) {
        Frequency& f = state_.currentFrequency;
        // With a band of 8750 to 10800, a state at 7600 moves to 8750. The receiver is not tuned
        // here; the callers do that afterwards.
        f = std::clamp(f, band_.lowest, band_.highestFine);
    }
}

void TunerDialog::chooseReceiver(const std::string& choice) {
    if (!receivers_) {
        return;
    }
    // The survey goes with the receiver it was made for, which is closed.
    endSurvey(false, false);
    std::string problem = receivers_->switchTo(choice);
    // Done even when the switch reported a problem: current() is the receiver to use either way,
    // and the notice comes after the window shows it.
    useReceiver(receivers_->current());
    if (!problem.empty() && window_) {
        window_->showNotice(problem);
    }
}

void TunerDialog::playSound(bool played) {
    if (!receivers_) {
        return;
    }
    tell(receivers_->setSoundPlayed(played));
    // The sound's own hold has let the radio go, or holds it anew.
    soundHeld_ = receivers_->soundAwaited();
    if (receiver_->canMute()) {
        // The user's mute and the hold are separate reasons for silence; either one keeps the
        // receiver muted.
        receiver_->setMuted(muted_ || soundHeld_);
    }
}

// The station's name follows the receiver's in the title, and the name with the radio text
// makes the frequency field's tool tip, so no control moves or changes size for them.
void TunerDialog::showRadioData() {
    std::string_view name = receiver_->stationName();
    std::string_view text = receiver_->radioText();
    if (name == stationNameShown_ && text == radioTextShown_) {
        return;
    }
    if (name != stationNameShown_) {
        // The name is copied, as the receiver's view may not outlast its next reading, and the
        // comparison above needs the old text.
        stationNameShown_ = name;
        std::string title = receiver_->displayName();
        window_->setTitle(name.empty() ? title : title + " - " + stationNameShown_);
        notify(TunerChange::StationName);
    }
    if (text != radioTextShown_) {
        radioTextShown_ = text;
        notify(TunerChange::RadioText);
    }
    std::string tip = stationNameShown_;
    // The line break stands only between two texts, so a name or a radio text alone makes a tip of
    // one line.
    tip += !tip.empty() && !radioTextShown_.empty() ? "\n" : "";
    window_->setItemToolTip(ENT_FREQUENCY, tip + radioTextShown_);
}

void TunerDialog::reportProblem() {
    std::string problem = receiver_->takeProblem();
    if (!problem.empty()) {
        window_->showNotice(problem);
    }
    PlayedSound* sound = timeShiftSound();
    // A notice from the sound's store means the time shift may have changed by itself, so those
    // who show it are told too.
    if (std::string notice = sound ? sound->takeTimeShiftNotice() : ""; !notice.empty()) {
        window_->showNotice(notice);
        notify(TunerChange::TimeShift);
    }
}

// The window and the listener are told independently, so a listener still hears of changes made
// before the window is attached or after it has gone.
void TunerDialog::notify(TunerChange what) {
    if (window_) {
        window_->tunerChanged(what);
    }
    if (listener_) {
        listener_->tunerChanged(what);
    }
    // The survey's picture marks the frequency tuned.
    if (what == TunerChange::Frequency) {
        for (SurveyWatcher* watcher : surveyWatchers_) {
            watcher->surveyChanged();
        }
    }
}
