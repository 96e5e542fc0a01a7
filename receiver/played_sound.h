#pragma once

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
};
