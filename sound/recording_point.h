#pragma once

#include <memory>
#include <span>
#include <string>

#include "receiver/recording.h"
#include "sound/recorder.h"
#include "sound/sound_tap.h"

// Where a sound that kxtune plays can be recorded: the producer passes every frame through
// take(), the window's thread starts and stops one recording at a time.
class RecordingPoint {
public:
    // Producer thread; costs one check while nothing records.
    void take(std::span<const float> samples, int channels) { tap_.take(samples, channels); }

    std::string start(unsigned rate, const RecordingRequest& request);
    RecordingProgress stop();
    RecordingProgress progress() const;

private:
    SoundTap tap_;
    std::unique_ptr<Recorder> recorder_;
    // How the last recording stood at its end.
    RecordingProgress ended_;
};
