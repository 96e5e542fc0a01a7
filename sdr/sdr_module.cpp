/*
 * Gives start-up the table of functions for SDR devices: listing the sticks, making a receiver by
 * kind, and the hooks for watching and finishing.
 */
#include "sdr/sdr_module.h"

#include "sdr/sdr_devices.h"

namespace {

constexpr char VIRTUAL_SDR[] = "virtual-sdr";

std::vector<FoundReceiver> findSticks() {
    std::vector<FoundReceiver> found;
    for (const SdrDevice& stick : findSdrDevices()) {
        found.push_back({stick.arguments, stick.label});
    }
    return found;
}

std::unique_ptr<Receiver> makeSdr(const std::string& kind, const std::string& arguments,
                                  const ReceiverSettings& settings) {
    // Every other kind is treated as a stick. The virtual band takes neither arguments nor
    // corrections.
    if (kind == VIRTUAL_SDR) {
        return makeVirtualSdrReceiver(settings.stations, settings.deemphasisSeconds);
    }
    return makeSdrReceiver(arguments, settings.deemphasisSeconds, settings.corrections);
}

}  // namespace

const ReceiverModule& sdrModule() {
    static const ReceiverModule module{findSticks, makeSdr, nullptr, watchSdrDevices,
                                       finishSdrDevices};
    return module;
}
