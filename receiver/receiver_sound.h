#pragma once

class PlayedSound;

// Plays a receiver's sound on the desktop's default output for as long as it exists.
class ReceiverSound {
public:
    virtual ~ReceiverSound() = default;

    // The sound as it is played; null where none can be.
    virtual PlayedSound* playedSound() { return nullptr; }
    // The sound reaches the output now; until then the radio is held muted, so that neither
    // its own output elsewhere nor a burst is heard.
    virtual bool playing() const { return true; }
};
