#pragma once

#include <memory>
#include <string>

#include "receiver/receiver_sound.h"
#include "sound/audio_capture.h"
#include "sound/audio_output.h"

class Receiver;

// A USB radio's sound, from the capture device of its own USB device to the desktop's default
// output: the capture thread feeds the output's ring, the output's thread plays it.
class RadioLoopback final : public ReceiverSound {
public:
    // Plays ALSA card `card`; null when it cannot, with the reason in `problem`.
    static std::unique_ptr<RadioLoopback> start(int card, std::string& problem);

    const AudioOutput& output() const { return output_; }
    const AudioCapture& capture() const { return capture_; }

private:
    RadioLoopback() = default;

    AudioOutput output_;
    AudioCapture capture_;  // after the output: it stops first, so nothing writes to a dead ring
};

// The sound of a receiver whose device node belongs to a USB device that carries a sound card;
// null for every other receiver, and when it cannot be played (the reason then in `problem`).
std::unique_ptr<ReceiverSound> playRadioSound(const Receiver& receiver, std::string& problem);
