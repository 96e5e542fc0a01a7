#pragma once

#include <string>
#include <vector>

#include "sdr/virtual/synthetic_station.h"

// One reception condition recorded as I/Q: the stations, the noise, the device rate, and which
// tone of the wanted station is measured afterwards. The wanted station lies a quarter of the
// rate above the centre, where the demodulator expects it.
struct FmCondition {
    std::string name;
    double rate;
    double cnrDb;
    std::vector<SyntheticStationSettings> stations;
    double toneHz;    // the tone on the left of the wanted station
    bool separation;  // whether the right carries none of it, so that its leak can be measured
};

constexpr double WANTED_MHZ = 99.1;
constexpr double RECORDING_SECONDS = 3;

std::vector<FmCondition> fmConditions();
