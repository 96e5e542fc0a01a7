#pragma once

#include <string>
#include <vector>

#include "receiver/band.h"

// A broadcast band the listener may choose, by the name it is saved under.
struct BandChoice {
    const char* name;
    const char* label;
    Band band;
};

// Europe's and the Americas' band (the card's), Japan's, the wide band covering both, and the
// OIRT band of eastern Europe.
inline constexpr BandChoice BAND_CHOICES[] = {
    {"87.5-108", "87.5-108 MHz (Europe, the Americas)", CARD_BAND},
    {"76-95", "76-95 MHz (Japan)", {7600, 9500, 9500, 10}},
    {"76-108", "76-108 MHz (wide)", {7600, 10800, 10800, 10}},
    {"65.8-74", "65.8-74 MHz (OIRT)", {6580, 7400, 7400, 10}},
};

// The choices a device that tunes `ranges` covers whole, in the order above.
std::vector<BandChoice> bandsCovered(const std::vector<TuningRange>& ranges);

// The band named `chosen` where the device covers it, else the one bandFor() picks.
Band bandChosen(const std::vector<TuningRange>& ranges, const std::string& chosen);
