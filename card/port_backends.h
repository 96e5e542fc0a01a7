#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "card/hardware_port.h"
#include "card/port_driver.h"

// What the environment says about card access, read once at start-up.
struct PortEnvironment {
    std::optional<std::string> card;      // KXTUNE_CARD
    std::optional<std::string> stations;  // KXTUNE_VIRTUAL_STATIONS
    std::optional<std::string> trace;     // KXTUNE_TRACE

    static PortEnvironment fromProcess();

    // The user, when KXTUNE_CARD names the card; else the program.
    CardChooser cardChooser() const;
};

// The backend the environment names for the card at `port`, wrapped in a trace when one is asked
// for. The hardware backend takes the port here already, and words its refusal for `chooser`. A
// choice that cannot be made yields a backend whose open reports the problem, so the caller shows
// it the same way as a failed open.
std::unique_ptr<PortDriver> choosePortDriver(const PortEnvironment& environment, std::uint16_t port,
                                             CardChooser chooser);
