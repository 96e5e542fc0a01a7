#include "v4l2/v4l2_module.h"

#include <chrono>

#include "sound/radio_sound.h"
#include "v4l2/queued_radio.h"
#include "v4l2/radio_closes.h"
#include "v4l2/radio_devices.h"
#include "v4l2/v4l2_radio.h"

namespace {

std::vector<FoundReceiver> findRadios() {
    std::vector<FoundReceiver> found;
    for (const RadioDevice& radio : findRadioDevices()) {
        found.push_back({radio.path, radio.name});
    }
    return found;
}

// Without a device named, the first one present; /dev/radio0 when there is none yet. Its
// device calls run on a thread of its own, so it is known by the kernel's name until it is open.
std::unique_ptr<Receiver> makeRadio(const std::string&, const std::string& path,
                                    const ReceiverSettings&) {
    if (!path.empty()) {
        return std::make_unique<QueuedRadio>(std::make_unique<V4l2Radio>(path, radioNameOf(path)));
    }
    std::vector<RadioDevice> radios = findRadioDevices();
    if (radios.empty()) {
        return std::make_unique<QueuedRadio>(std::make_unique<V4l2Radio>("/dev/radio0"));
    }
    return std::make_unique<QueuedRadio>(
        std::make_unique<V4l2Radio>(radios.front().path, radios.front().name));
}

// Radios let go are muted before the process ends; one that hangs may not keep it alive.
void awaitCloses() {
    constexpr std::chrono::milliseconds LONGEST_WAIT{2000};
    RadioCloses::process().awaitAll(LONGEST_WAIT);
}

}  // namespace

const ReceiverModule& v4l2Module() {
    static const ReceiverModule module{findRadios, makeRadio, playRadioSound, nullptr, awaitCloses};
    return module;
}
