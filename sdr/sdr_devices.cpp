#include "sdr/sdr_devices.h"

#include <exception>

#include "receiver/station_list.h"
#include "sdr/sdr_receiver.h"
#include "sdr/soapy_arguments.h"
#include "sdr/soapy_source.h"
#include "sdr/soapy_sticks.h"
#include "sdr/virtual_source.h"

namespace {

// The arguments that pick out this one device again: driver and serial where it has one.
std::string argumentsOf(const SoapySDR::Kwargs& device) {
    SoapySDR::Kwargs picked;
    for (const char* key : {"driver", "serial"}) {
        auto found = device.find(key);
        if (found != device.end()) {
            picked[key] = found->second;
        }
    }
    return soapyArgumentsText(picked);
}

}  // namespace

std::vector<SdrDevice> findSdrDevices() {
    routeSoapyLog();
    std::vector<SdrDevice> devices;
    try {
        for (const SoapySDR::Kwargs& device : findSticks("")) {
            auto label = device.find("label");
            devices.push_back({argumentsOf(device), label != device.end() ? label->second : "SDR"});
        }
    } catch (const std::exception&) {
        // no module could look
    }
    return devices;
}

std::unique_ptr<Receiver> makeSdrReceiver(const std::string& arguments, double deemphasisSeconds,
                                          const StickCorrections& corrections) {
    return std::make_unique<SdrReceiver>(std::make_unique<SoapySource>(arguments),
                                         deemphasisSeconds, corrections);
}

std::unique_ptr<Receiver> makeVirtualSdrReceiver(const std::optional<std::string>& stations,
                                                 double deemphasisSeconds) {
    if (!stations) {
        return std::make_unique<SdrReceiver>(
            std::make_unique<VirtualSource>(SyntheticBand::surveyBand(), VirtualSource::DEFAULT_RATE),
            deemphasisSeconds);
    }
    StationListParse parse = parseStationList(*stations);
    return std::make_unique<SdrReceiver>(
        std::make_unique<VirtualSource>(parse.stations, VirtualSource::DEFAULT_RATE, parse.problem),
        deemphasisSeconds);
}
