#include "sound/radio_sound.h"

#include <cstddef>

#include "radio/v4l2/v4l2_radio.h"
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
    const auto* radio = dynamic_cast<const V4l2Radio*>(&receiver);
    if (!radio) {
        return nullptr;
    }
    std::optional<int> card = usbSoundCardOf(radio->path());
    if (!card) {
        return nullptr;
    }
    return RadioLoopback::start(*card, problem);
}
