#pragma once

// Plays a receiver's sound on the desktop's default output for as long as it exists.
class ReceiverSound {
public:
    virtual ~ReceiverSound() = default;
};
