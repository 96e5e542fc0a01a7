#pragma once

#include <cstdint>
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
    // Pausing live radio: while paused nothing is heard but the programme goes on being kept,
    // and resume() plays on from where it paused, that much behind live. Returns what the user
    // should be told when nothing can be kept; the sound then plays on live.
    virtual std::string pause() = 0;
    virtual void resume() = 0;
    // Plays what is received now, and keeps nothing more.
    virtual void goLive() = 0;
    // Moves what is heard to `frames` behind live, or as far back as is kept.
    virtual void playBehindLive(std::uint64_t frames) = 0;
    virtual bool paused() const = 0;
    // Paused, or playing behind live.
    virtual bool timeShifted() const = 0;
    // How far behind live what is heard is, in frames; 0 when live.
    virtual std::uint64_t framesBehindLive() const = 0;
    // What befell the paused programme since last asked (it reached the longest that is kept,
    // or could not be written), once; empty otherwise.
    virtual std::string takeTimeShiftNotice() = 0;
};
