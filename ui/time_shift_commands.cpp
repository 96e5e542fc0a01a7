/*
 * Pauses, resumes and shifts the radio's sound in time through the played sound's store, with
 * muting in place of a pause where there is no such sound. Each change of the shift made here is
 * followed by a TimeShift notice.
 */
#include "receiver/played_sound.h"
#include "receiver/receiver_switch.h"
#include "ui/tuner_dialog.h"

PlayedSound* TunerDialog::timeShiftSound() const {
    PlayedSound* sound = receivers_ ? receivers_->playedSound() : nullptr;
    // A rate of zero counts as no sound, which also keeps behindLive() from dividing by zero.
    return sound && sound->sampleRate() > 0 ? sound : nullptr;
}

// A store that cannot be had leaves the sound live, and says why.
void TunerDialog::pause() {
    PlayedSound* sound = timeShiftSound();
    if (!sound) {
        setMuted(true);
        return;
    }
    if (sound->paused()) {
        return;
    }
    if (std::string problem = sound->pause(); !problem.empty()) {
        if (window_) {
            window_->showNotice(problem);
        }
        return;
    }
    notify(TunerChange::TimeShift);
}

void TunerDialog::play() {
    if (PlayedSound* sound = timeShiftSound(); sound && sound->paused()) {
        sound->resume();
        notify(TunerChange::TimeShift);
    }
    // Undoes the mute that pause() falls back on, and a mute set by hand as well.
    setMuted(false);
}

void TunerDialog::goLive() {
    if (PlayedSound* sound = timeShiftSound(); sound && sound->timeShifted()) {
        sound->goLive();
        notify(TunerChange::TimeShift);
    }
}

bool TunerDialog::paused() const {
    PlayedSound* sound = timeShiftSound();
    return sound && sound->paused();
}

std::chrono::microseconds TunerDialog::behindLive() const {
    PlayedSound* sound = timeShiftSound();
    if (!sound) {
        return {};
    }
    // Multiplied before dividing to keep the fraction: 24000 frames at 48000 a second give 500000
    // microseconds.
    return std::chrono::microseconds(sound->framesBehindLive() * 1'000'000 / sound->sampleRate());
}

void TunerDialog::playBehindLive(std::chrono::microseconds delay) {
    PlayedSound* sound = timeShiftSound();
    if (delay.count() <= 0) {
        goLive();
    } else if (sound && sound->timeShifted()) {
        // The reverse of behindLive(): two seconds at 48000 a second become 96000 frames. The
        // delay is above zero here, so the cast to unsigned keeps its value.
        sound->playBehindLive(static_cast<std::uint64_t>(delay.count()) * sound->sampleRate() /
                              1'000'000);
        notify(TunerChange::TimeShift);
    }
}
