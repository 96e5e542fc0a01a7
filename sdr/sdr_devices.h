#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "radio/receiver.h"

class ProfileStore;

// An SDR that SoapySDR can open: its arguments as "sdr:<arguments>" takes them, and a label.
struct SdrDevice {
    std::string arguments;
    std::string label;
};

// The SDRs present, through every SoapySDR module installed.
std::vector<SdrDevice> findSdrDevices();

// The de-emphasis the user chose, saved as one byte under KXTUNE/DEEMPHASIS: 75 for 75 us
// (the Americas, Korea), anything else 50 us (the rest of the world).
double savedDeemphasisSeconds(const ProfileStore& profile);

// The SDR that `arguments` names ("" for the first one found).
std::unique_ptr<Receiver> makeSdrReceiver(const std::string& arguments,
                                          const ProfileStore& profile);
// The synthetic band, its stations as KXTUNE_VIRTUAL_STATIONS lists them (the built-in band
// without a list).
std::unique_ptr<Receiver> makeVirtualSdrReceiver(const std::optional<std::string>& stations,
                                                 const ProfileStore& profile);
