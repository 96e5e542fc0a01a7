#include "sdr/sdr_devices.h"

#include <SoapySDR/Device.hpp>
#include <SoapySDR/Logger.hpp>

#include <exception>

#include "card/station_list.h"
#include "sdr/sdr_receiver.h"
#include "sdr/soapy_source.h"
#include "sdr/virtual_source.h"
#include "shell/profile_store.h"

namespace {

constexpr char APPLICATION[] = "KXTUNE";
constexpr char DEEMPHASIS_KEY[] = "DEEMPHASIS";

void quietLogger(const SoapySDRLogLevel, const char*) {}

// The arguments that pick out this one device again: driver and serial where it has one.
std::string argumentsOf(const SoapySDR::Kwargs& device) {
    std::string arguments;
    for (const char* key : {"driver", "serial"}) {
        auto found = device.find(key);
        if (found != device.end()) {
            arguments += (arguments.empty() ? "" : ",") + std::string(key) + "=" + found->second;
        }
    }
    return arguments;
}

}  // namespace

std::vector<SdrDevice> findSdrDevices() {
    SoapySDR::registerLogHandler(quietLogger);
    std::vector<SdrDevice> devices;
    try {
        for (const SoapySDR::Kwargs& device : SoapySDR::Device::enumerate()) {
            auto label = device.find("label");
            devices.push_back({argumentsOf(device), label != device.end() ? label->second : "SDR"});
        }
    } catch (const std::exception&) {
        // a module that fails to look leaves the others' devices
    }
    return devices;
}

double savedDeemphasisSeconds(const ProfileStore& profile) {
    std::uint8_t microseconds = 50;
    profile.reader().readData(APPLICATION, DEEMPHASIS_KEY, &microseconds, 1);
    return microseconds == 75 ? 75e-6 : 50e-6;
}

std::unique_ptr<Receiver> makeSdrReceiver(const std::string& arguments,
                                          const ProfileStore& profile) {
    return std::make_unique<SdrReceiver>(std::make_unique<SoapySource>(arguments),
                                         savedDeemphasisSeconds(profile));
}

std::unique_ptr<Receiver> makeVirtualSdrReceiver(const std::optional<std::string>& stations,
                                                 const ProfileStore& profile) {
    StationListParse parse =
        stations ? parseStationList(*stations) : StationListParse{builtInStations(), {}};
    return std::make_unique<SdrReceiver>(
        std::make_unique<VirtualSource>(parse.stations, VirtualSource::DEFAULT_RATE, parse.problem),
        savedDeemphasisSeconds(profile));
}
