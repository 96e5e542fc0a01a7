#pragma once

#include <string>
#include <string_view>
#include <vector>

// A station that the virtual card can receive.
struct VirtualStation {
    unsigned kHz;
    bool mono;
};

struct StationListParse {
    std::vector<VirtualStation> stations;
    std::string problem;  // empty when the whole list was understood
};

// Reads a list such as "88.10 91.50/mono 99.10": MHz with up to two decimals, each optionally
// followed by /mono, separated by blanks. An empty list holds no station.
StationListParse parseStationList(std::string_view text);

// The band that the virtual card hears when the user names none.
std::vector<VirtualStation> builtInStations();
