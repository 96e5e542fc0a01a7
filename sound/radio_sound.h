#pragma once

#include <memory>
#include <string>

#include "receiver/receiver_sound.h"
#include "sound/audio_capture.h"
#include "sound/audio_output.h"

class Receiver;

// A USB radio's sound, from the capture device of its own USB device to the desktop's default
// output: the capture thread feeds the output's ring, the output's thread plays it. Each side
// comes back by itself when the server or the card does.
class RadioLoopback final : public ReceiverSound {
public:
    // Plays ALSA card `card`, now or as soon as it can; why it cannot yet in `problem`.
    static std::unique_ptr<RadioLoopback> start(int card, std::string& problem);

    // The card's sound reaches the output now.
    bool playing() const override { return output_.playing() && capture_.recording(); }
    PlayedSound* playedSound() override { return &output_; }

    const AudioOutput& output() const { return output_; }
    const AudioCapture& capture() const { return capture_; }

private:
    RadioLoopback() = default;

    AudioOutput output_;
    AudioCapture capture_;  // after the output: it stops first, so nothing writes to a dead ring
};

// The sound of a receiver whose device node belongs to a USB device that carries a sound card,
// played as soon as it can be (why not yet in `problem`); null for every other receiver.
std::unique_ptr<ReceiverSound> playRadioSound(const Receiver& receiver, std::string& problem);
