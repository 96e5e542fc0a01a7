/*
 * Turns the process environment into the PortDriver that the card will use. The values read by
 * fromProcess go through choosePortDriver to createNamed, which looks the card name up in a table
 * of factories, and a trace path then wraps the result in a TracePort. A card name or station list
 * that cannot be used becomes an UnavailablePort holding the message, so the caller gets a driver
 * and learns of the problem from openPortDriver.
 */
#include "card/port_backends.h"

#include <cstdlib>

#include "card/trace_port.h"
#include "card/unavailable_port.h"
#include "card/virtual_card.h"
#include "receiver/quoted_text.h"
#include "receiver/station_list.h"

namespace {

std::unique_ptr<PortDriver> createHardware(const PortEnvironment&, std::uint16_t port,
                                           CardChooser chooser) {
    auto hardware = std::make_unique<HardwarePort>(linuxPortSystemCalls(), chooser);
    hardware->acquire(port);
    return hardware;
}

std::unique_ptr<PortDriver> createVirtual(const PortEnvironment& environment, std::uint16_t,
                                          CardChooser) {
    // An unset variable selects the built-in stations; one that is set but empty is still parsed
    // as a list.
    if (!environment.stations) {
        return std::make_unique<VirtualCard>(builtInStations());
    }
    StationListParse parse = parseStationList(*environment.stations);
    if (!parse.problem.empty()) {
        return std::make_unique<UnavailablePort>(parse.problem);
    }
    return std::make_unique<VirtualCard>(std::move(parse.stations));
}

struct PortBackend {
    const char* name;
    std::unique_ptr<PortDriver> (*create)(const PortEnvironment&, std::uint16_t port,
                                          CardChooser chooser);
};

// The first entry is the default.
constexpr PortBackend portBackends[] = {
    {"hardware", createHardware},
    {"virtual", createVirtual},
};

std::unique_ptr<PortDriver> createNamed(const PortEnvironment& environment, std::uint16_t port,
                                        CardChooser chooser) {
    // Unset and empty both mean the default entry, in step with cardChooser, which reports the
    // program as chooser in the same two cases.
    std::string name = environment.card.value_or("");
    if (name.empty()) {
        name = portBackends[0].name;
    }
    // Gathered during the search, so it is complete only when no name matched, and then reads
    // "hardware or virtual".
    std::string valid;
    for (const PortBackend& backend : portBackends) {
        if (name == backend.name) {
            return backend.create(environment, port, chooser);
        }
        valid += valid.empty() ? "" : " or ";
        valid += backend.name;
    }
    return std::make_unique<UnavailablePort>("KXTUNE_CARD is " + quoted(name) +
                                             ", which names no card. Valid values are " + valid +
                                             ".");
}

// Copies the value out of the environment. An unset variable gives nullopt, one set to nothing an
// empty string.
std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

PortEnvironment PortEnvironment::fromProcess() {
    return {variable("KXTUNE_CARD"), variable("KXTUNE_VIRTUAL_STATIONS"), variable("KXTUNE_TRACE")};
}

CardChooser PortEnvironment::cardChooser() const {
    return card.value_or("").empty() ? CardChooser::program : CardChooser::user;
}

std::unique_ptr<PortDriver> choosePortDriver(const PortEnvironment& environment, std::uint16_t port,
                                             CardChooser chooser) {
    std::unique_ptr<PortDriver> driver = createNamed(environment, port, chooser);
    // An empty path counts as no trace. An UnavailablePort is wrapped too, so its refusals are
    // traced.
    if (environment.trace && !environment.trace->empty()) {
        return std::make_unique<TracePort>(std::move(driver), *environment.trace);
    }
    return driver;
}
