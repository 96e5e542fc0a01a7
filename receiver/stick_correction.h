#pragma once

#include <map>
#include <string>

// How far a stick's crystal is off, in parts per million (positive: it tunes high), learnt from
// the stations it received. Keyed by the stick: its serial, else its driver and label.
struct StickCorrection {
    std::string stick;
    double ppm = 0;
};

// The corrections learnt so far, by stick.
using StickCorrections = std::map<std::string, double>;
