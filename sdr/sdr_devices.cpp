#include "sdr/sdr_devices.h"

#include <SoapySDR/Device.hpp>
#include <SoapySDR/Logger.hpp>

#include <exception>

#include "receiver/station_list.h"
#include "sdr/sdr_receiver.h"
#include "sdr/soapy_source.h"
#include "sdr/virtual_source.h"

namespace {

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
    // Sticks on this machine only: asking every module would also search the network (SoapyRemote,
    // UHD), which takes seconds while the menu waits.
    for (const char* driver : {"rtlsdr", "airspy", "hackrf", "sdrplay", "lime", "bladerf"}) {
        try {
            for (const SoapySDR::Kwargs& device :
                 SoapySDR::Device::enumerate(std::string("driver=") + driver)) {
                auto label = device.find("label");
                devices.push_back(
                    {argumentsOf(device), label != device.end() ? label->second : "SDR"});
            }
        } catch (const std::exception&) {
            // a module that fails to look leaves the others' devices
        }
    }
    return devices;
}

std::unique_ptr<Receiver> makeSdrReceiver(const std::string& arguments, double deemphasisSeconds) {
    return std::make_unique<SdrReceiver>(std::make_unique<SoapySource>(arguments),
                                         deemphasisSeconds);
}

std::unique_ptr<Receiver> makeVirtualSdrReceiver(const std::optional<std::string>& stations,
                                                 double deemphasisSeconds) {
    StationListParse parse =
        stations ? parseStationList(*stations) : StationListParse{builtInStations(), {}};
    return std::make_unique<SdrReceiver>(
        std::make_unique<VirtualSource>(parse.stations, VirtualSource::DEFAULT_RATE, parse.problem),
        deemphasisSeconds);
}
