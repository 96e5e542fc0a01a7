/*
 * Allows one recording at a time on its tap and remembers how the last one ended, so progress can
 * still be asked for afterwards.
 */
#include "sound/recording_point.h"

std::string RecordingPoint::start(unsigned rate, const RecordingRequest& request) {
    if (recorder_ && recorder_->progress().active) {
        return "A recording is under way already.";
    }
    if (rate == 0) {
        return "There is no sound to record: the sound system cannot be used.";
    }
    // A recorder that is no longer active may still be held; its final progress is saved before it
    // is replaced.
    stop();
    std::string problem;
    recorder_ = Recorder::start(tap_, rate, request, problem);
    return problem;
}

RecordingProgress RecordingPoint::stop() {
    if (recorder_) {
        ended_ = recorder_->stop();
        recorder_.reset();
    }
    return ended_;
}

RecordingProgress RecordingPoint::progress() const {
    return recorder_ ? recorder_->progress() : ended_;
}
