/*
 * Lists the SDRs that can be opened and builds receivers for real or synthetic ones. Each device
 * found becomes a text of arguments that picks it out again, plus a label for people. Local sticks
 * are looked up during the call, while network sticks come from the shared background search,
 * which the watch and finish functions also reach. Both make functions wrap a sample source in the
 * same SdrReceiver.
 */
#include "sdr/sdr_devices.h"

#include <exception>

#include "receiver/station_list.h"
#include "sdr/remote_stick_search.h"
#include "sdr/sdr_receiver.h"
#include "sdr/soapy_arguments.h"
#include "sdr/soapy_source.h"
#include "sdr/soapy_sticks.h"
#include "sdr/virtual_source.h"

namespace {

// The fallback serves only a missing key; a key with an empty value gives the empty text.
std::string valueOf(const SoapySDR::Kwargs& device, const char* key, const char* otherwise) {
    auto found = device.find(key);
    return found != device.end() ? found->second : otherwise;
}

// The arguments that pick out this one device again: driver and serial where it has one, and
// for a stick on the network its server and the driver serving it.
std::string argumentsOf(const SoapySDR::Kwargs& device) {
    SoapySDR::Kwargs picked;
    for (const char* key : {"driver", "serial", "remote", "remote:driver"}) {
        auto found = device.find(key);
        if (found != device.end()) {
            picked[key] = found->second;
        }
    }
    return soapyArgumentsText(picked);
}

// The server's host from its address ("tcp://192.168.1.20:55132", "tcp://[fe80::1%2]:55132").
std::string hostOf(const std::string& server) {
    std::size_t scheme = server.find("://");
    std::string rest = scheme == std::string::npos ? server : server.substr(scheme + 3);
    if (rest.starts_with('[')) {
        // The count is one less than the bracket's index because the text starts at 1: with ']' at
        // index 10, nine characters are taken.
        return rest.substr(1, rest.find(']') - 1);
    }
    // Cuts at the last colon, where the port begins; without a colon rfind() gives npos and the
    // whole text stays.
    return rest.substr(0, rest.rfind(':'));
}

}  // namespace

std::vector<SdrDevice> findSdrDevices() {
    routeSoapyLog();
    std::vector<SdrDevice> devices;
    try {
        // If this lookup throws, the list stays empty and the network sticks below are still
        // added.
        for (const SoapySDR::Kwargs& device : findSticks("")) {
            devices.push_back({argumentsOf(device), valueOf(device, "label", "SDR")});
        }
    } catch (const std::exception&) {
        // no module could look
    }
    // Asking also starts the next search, so a stick that has just appeared shows up in a later
    // listing.
    for (const SoapySDR::Kwargs& stick : remoteStickSearch().known()) {
        devices.push_back({argumentsOf(stick), valueOf(stick, "label", "SDR") + " on " +
                                                   hostOf(valueOf(stick, "remote", ""))});
    }
    return devices;
}

void watchSdrDevices(std::function<void()> changed) {
    remoteStickSearch().watch(std::move(changed));
}

void finishSdrDevices() {
    remoteStickSearch().awaitEnd();
}

std::unique_ptr<Receiver> makeSdrReceiver(const std::string& arguments, double deemphasisSeconds,
                                          const StickCorrections& corrections) {
    return std::make_unique<SdrReceiver>(std::make_unique<SoapySource>(arguments),
                                         deemphasisSeconds, corrections);
}

std::unique_ptr<Receiver> makeVirtualSdrReceiver(const std::optional<std::string>& stations,
                                                 double deemphasisSeconds) {
    // Only an absent list selects the survey band; an empty string is parsed like any other list.
    if (!stations) {
        return std::make_unique<SdrReceiver>(
            std::make_unique<VirtualSource>(SyntheticBand::surveyBand(), VirtualSource::DEFAULT_RATE),
            deemphasisSeconds);
    }
    StationListParse parse = parseStationList(*stations);
    // A problem in the list does not stop the receiver from being made here; it goes to the source
    // along with the stations that were parsed.
    return std::make_unique<SdrReceiver>(
        std::make_unique<VirtualSource>(parse.stations, VirtualSource::DEFAULT_RATE, parse.problem),
        deemphasisSeconds);
}
