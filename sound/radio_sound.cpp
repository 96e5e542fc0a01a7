#include "sound/radio_sound.h"

#include <cstddef>

#include "receiver/receiver.h"
#include "sound/usb_sound_card.h"

std::unique_ptr<RadioLoopback> RadioLoopback::start(int card, std::string& problem) {
    std::unique_ptr<RadioLoopback> loopback(new RadioLoopback);
    AudioOutput& output = loopback->output_;
    // A missing sound server is not told here: the window says so while it lasts.
    std::string outputProblem = output.start("USB radio");
    if (output.sampleRate() == 0) {
        problem = outputProblem;
        return nullptr;  // the sound system cannot be used at all
    }
    problem = loopback->capture_.start(
        card, output.sampleRate(), [&output](std::span<const float> piece) { output.write(piece); });
    return loopback;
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
