#include "sound/radio_sound.h"

#include <cstddef>

#include "receiver/receiver.h"
#include "sound/usb_sound_card.h"

std::unique_ptr<RadioLoopback> RadioLoopback::start(int card, std::string& problem) {
    std::unique_ptr<RadioLoopback> loopback(new RadioLoopback);
    problem = loopback->output_.start("USB radio");
    if (problem.empty()) {
        AudioOutput& output = loopback->output_;
        problem = loopback->capture_.start(
            card, output.sampleRate(),
            [&output](std::span<const float> piece) { output.write(piece); });
    }
    return problem.empty() ? std::move(loopback) : nullptr;
}

std::unique_ptr<ReceiverSound> playRadioSound(const Receiver& receiver, std::string& problem) {
    std::string node = receiver.deviceNode();
    if (node.empty()) {
        return nullptr;
    }
    std::optional<int> card = usbSoundCardOf(node);
    if (!card) {
        return nullptr;
    }
    return RadioLoopback::start(*card, problem);
}
