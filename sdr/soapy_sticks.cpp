#include "sdr/soapy_sticks.h"

#include <SoapySDR/Device.hpp>
#include <SoapySDR/Logger.hpp>
#include <SoapySDR/Modules.hpp>
#include <SoapySDR/Registry.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "sdr/soapy_arguments.h"

namespace {

// Modules that are not a stick on this machine: sound cards, searches of the network, a null
// device, and osmosdr, which would list the sticks other modules list again.
constexpr std::string_view NOT_STICKS[] = {"audio",  "uhd",       "remote",  "null",
                                           "netsdr", "redpitaya", "rfspace", "osmosdr"};

bool isStick(const std::string& driver) {
    return std::find(std::begin(NOT_STICKS), std::end(NOT_STICKS), driver) == std::end(NOT_STICKS);
}

// A machine serving sticks serves whatever its modules find, its sound card too.
bool servesAStick(const SoapySDR::Kwargs& device) {
    auto driver = device.find("remote:driver");
    return driver == device.end() || isStick(driver->second);
}

void logToDiagnostics(const SoapySDRLogLevel level, const char* message) {
    const char* wanted = std::getenv("KXTUNE_DIAGNOSTICS");
    if (wanted != nullptr && *wanted != '\0' && level <= SOAPY_SDR_INFO) {
        std::fprintf(stderr, "kxtune: SoapySDR: %s\n", message);
    }
}

}  // namespace

SoapySDR::KwargsList findSticks(const std::string& arguments) {
    SoapySDR::Kwargs wanted = soapyArgumentsFrom(arguments);
    if (wanted.count("driver")) {
        SoapySDR::KwargsList found = SoapySDR::Device::enumerate(wanted);
        if (!wanted.count("remote:driver")) {
            std::erase_if(found, [](const SoapySDR::Kwargs& device) {
                return !servesAStick(device);
            });
        }
        return found;
    }
    SoapySDR::loadModules();  // once; what enumerate() would do first
    SoapySDR::KwargsList found;
    for (const auto& [driver, find] : SoapySDR::Registry::listFindFunctions()) {
        if (!isStick(driver)) {
            continue;
        }
        wanted["driver"] = driver;
        try {
            for (SoapySDR::Kwargs& device : SoapySDR::Device::enumerate(wanted)) {
                found.push_back(std::move(device));
            }
        } catch (const std::exception&) {
            // a module that fails to look leaves the others' devices
        }
    }
    return found;
}

void routeSoapyLog() {
    SoapySDR::registerLogHandler(logToDiagnostics);
}
