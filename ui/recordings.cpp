/*
 * Runs at most one recording at a time, by hand or by timer, on the sound of the receiver in use.
 * on_ points at the sound being recorded and is compared with currentSound() before a call goes
 * through it, since the receiver can change in between; last_ keeps the latest progress for when
 * that sound is gone. tick() settles the recording under way, ends a timed one whose time is up,
 * then starts a timer that is due. The texts returned are for the user, empty when there is
 * nothing to tell.
 */
#include "ui/recordings.h"

#include <algorithm>

#include "receiver/played_sound.h"
#include "receiver/receiver_switch.h"
#include "ui/frequency_text.h"
#include "ui/tuner_dialog.h"
#include "ui/tuner_requests.h"

namespace {

constexpr std::size_t MOST_TIMERS = 64;

std::int64_t secondsOf(std::chrono::system_clock::time_point when) {
    return std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
}

std::string frequencyText(Frequency frequency) {
    char text[FORMATTED_FREQUENCY_SIZE];
    formatFrequencyText(text, frequency);
    return text;
}

std::string endedText(const RecordingProgress& ended) {
    if (!ended.problem.empty()) {
        return ended.problem;
    }
    return "The recording is kept in " + ended.file + ".";
}

}  // namespace

// The timers are taken as they come, neither checked nor saved; one already over is reported as
// missed by a later tick().
Recordings::Recordings(TunerDialog& tuner, std::vector<RecordingTimer> timers, SaveTimers save,
                       Clock clock)
    : tuner_(tuner), timers_(std::move(timers)), save_(std::move(save)), clock_(std::move(clock)) {}

PlayedSound* Recordings::currentSound() const {
    ReceiverSwitch* receivers = tuner_.receivers();
    return receivers ? receivers->playedSound() : nullptr;
}

std::string Recordings::start(RecordingFormat format) {
    if (on_) {
        return "A recording is under way already.";
    }
    PlayedSound* sound = currentSound();
    if (!sound) {
        return "There is nothing to record: kxtune plays no sound for this receiver.";
    }
    if (folder_.empty()) {
        return "There is no folder to record into.";
    }
    RecordingRequest request;
    request.folder = folder_;
    request.frequency = frequencyText(tuner_.state().currentFrequency) + " MHz";
    // A station without a name goes under its frequency, as in "99.10 MHz".
    request.station = tuner_.stationName().empty() ? request.frequency : tuner_.stationName();
    request.receiver = tuner_.receiver().displayName();
    request.start = clock_();
    request.format = format;
    std::string problem = sound->startRecording(request);
    if (problem.empty()) {
        // Set only once the sound has accepted the request, so a refused start leaves recording()
        // false and last_ as it was.
        on_ = sound;
        // Taken at once, so that the file's name is known even if the receiver goes before the
        // next tick().
        last_ = sound->recordingProgress();
        tuner_.recordingChanged();
    }
    return problem;
}

std::string Recordings::stop() {
    if (!on_) {
        return "Nothing is being recorded.";
    }
    // If the sound has changed, on_ must not be called any more; last_ then still holds what the
    // latest tick() or the start saw.
    if (currentSound() == on_) {
        last_ = on_->stopRecording();
    }
    // Cleared before the tuner is told, so that recording() already answers false to whoever asks
    // on that news.
    on_ = nullptr;
    tuner_.recordingChanged();
    return endedText(last_);
}

RecordingProgress Recordings::progress() const {
    if (on_ && currentSound() == on_) {
        return on_->recordingProgress();
    }
    return last_;
}

std::string Recordings::tick() {
    std::string told;
    if (on_ && currentSound() != on_) {
        // The sound it recorded ended with its receiver, and finished the file.
        on_ = nullptr;
        // last_ was read while the recording ran, so its active flag has to be cleared by hand.
        last_.active = false;
        told = "The recording ended with the receiver's sound. It is kept in " + last_.file + ".";
        tuner_.recordingChanged();
    } else if (on_) {
        last_ = on_->recordingProgress();
        // The recording ended by itself; stop() still has to run to clear on_ and to word the
        // reason or the file.
        if (!last_.active) {
            told = stop();
        }
    }
    std::int64_t now = secondsOf(clock_());
    // A timed recording is also over when nothing records any more, stopped by hand or ended
    // early: the tuner then goes back to its earlier frequency without waiting for the timer's
    // end.
    if (timed_ && (now >= timed_->timer.end() || !on_)) {
        std::string ended = endTimed();
        // No message is lost here: where told is already filled, on_ is null and endTimed() has
        // nothing to say.
        told = told.empty() ? ended : told;
    }
    // One due timer is handled per call; if more are due, the following ticks take them.
    auto due = std::find_if(timers_.begin(), timers_.end(),
                            [now](const RecordingTimer& timer) { return timer.start <= now; });
    if (due != timers_.end()) {
        // Copied first, because erasing invalidates the iterator. The timer leaves the list before
        // it starts, so the next tick cannot find it again.
        RecordingTimer timer = *due;
        timers_.erase(due);
        std::string saving = saveTimers();
        // The end is a time of the clock, not a length counted from the real start. With start
        // 1000 and 600 seconds the end is 1600: at 1599 it still starts and gets one second, at
        // 1600 it counts as missed.
        std::string said = timer.end() <= now ? "The timed recording of " + describeTimer(timer) +
                                                    " was missed: kxtune was not running."
                                              : startTimed(timer);
        for (const std::string& text : {said, saving}) {
            if (!text.empty()) {
                told += (told.empty() ? "" : "\n") + text;
            }
        }
    }
    return told;
}

std::string Recordings::startTimed(const RecordingTimer& timer) {
    if (on_) {
        return "The timed recording of " + describeTimer(timer) +
               " did not start: a recording is under way already.";
    }
    // Read before tuning, as this is the frequency to return to, both when the start fails and
    // when the recording is over.
    Frequency before = tuner_.state().currentFrequency;
    if (timer.preset != 0) {
        recallPreset(tuner_, timer.preset);
    } else {
        tune(timer.frequency);
    }
    std::string problem = start();
    if (!problem.empty()) {
        tune(before);
        return "The timed recording of " + describeTimer(timer) + " did not start: " + problem;
    }
    timed_ = Timed{timer, before};
    return {};
}

// Needs timed_ to be set. The recording stops before the tuner goes back, or the file would catch
// the other station.
std::string Recordings::endTimed() {
    std::string told = on_ ? stop() : std::string();
    tune(timed_->before);
    timed_.reset();
    return told;
}

// Goes through enterFrequency(), which ends a scan or survey; a frequency already tuned skips
// that.
void Recordings::tune(Frequency frequency) {
    if (frequency != tuner_.state().currentFrequency) {
        tuner_.enterFrequency(frequencyText(frequency));
    }
}

std::string Recordings::addTimer(const RecordingTimer& timer) {
    if (timer.seconds == 0 || timer.seconds > LONGEST_TIMED_RECORDING) {
        return "A timed recording lasts a second to a day.";
    }
    // The two comparisons are equal when both station fields are set or neither is. The upper
    // limit on the preset also keeps the index below inside the presets.
    if (timer.preset > PRESET_COUNT || (timer.preset == 0) == (timer.frequency == 0)) {
        return "A timed recording needs one station: a frequency or a preset from 1 to 12.";
    }
    if (timer.preset != 0 && tuner_.state().presets[timer.preset - 1] == 0) {
        return "Preset " + std::to_string(timer.preset) + " is empty.";
    }
    if (timer.frequency != 0 && !tuner_.band().contains(timer.frequency)) {
        return frequencyText(timer.frequency) + " MHz is no frequency from " + tuner_.bandText() +
               ".";
    }
    for (const RecordingTimer& set : timers_) {
        // Ends are exclusive: 14:00 to 15:00 and 15:00 to 16:00 do not overlap, while 14:59 to
        // 15:30 overlaps both.
        if (timer.start < set.end() && set.start < timer.end()) {
            return "It overlaps the timed recording of " + describeTimer(set) + ".";
        }
    }
    if (timers_.size() >= MOST_TIMERS) {
        return "No more timed recordings can be set.";
    }
    timers_.push_back(timer);
    // Kept by rising start, so tick() meets the earliest due timer first and timersText() lists
    // them in order.
    std::sort(timers_.begin(), timers_.end(),
              [](const RecordingTimer& a, const RecordingTimer& b) { return a.start < b.start; });
    return saveTimers();
}

// Without a save function the timers live in memory only, and that counts as success.
std::string Recordings::saveTimers() {
    return save_ ? save_(timers_) : std::string();
}

std::string Recordings::timersText() const {
    std::string text;
    for (const RecordingTimer& timer : timers_) {
        text += (text.empty() ? "Timed recordings set:\n" : "\n") + describeTimer(timer);
    }
    return text;
}

std::string Recordings::atClose() {
    return on_ ? stop() : std::string();
}
