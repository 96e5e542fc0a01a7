#pragma once

#include <string>

#include "receiver/recording.h"

// The sound kxtune itself plays for the present receiver: what recording and pausing reach.
// Calls come from the window's thread.
class PlayedSound {
public:
    virtual ~PlayedSound() = default;

    // Frames per second of what is heard, two channels to a frame; 0 while there is no sound
    // system to play on.
    virtual unsigned sampleRate() const = 0;
    // The sound server takes it now; while it does not, the window says there is no sound.
    virtual bool playing() const { return true; }

    // Records what is heard from now on into a new file, until stopRecording() or a fault, or
    // until this sound ends; the file is complete and playable on every path. Returns an empty
    // text when it records, otherwise why not.
    virtual std::string startRecording(const RecordingRequest& request) = 0;
    // Ends the recording and returns how it stood at its end.
    virtual RecordingProgress stopRecording() = 0;
    virtual RecordingProgress recordingProgress() const = 0;
};
