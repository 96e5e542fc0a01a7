#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "receiver/receiver.h"

// An SDR that SoapySDR can open: its arguments as "sdr:<arguments>" takes them, and a label.
struct SdrDevice {
    std::string arguments;
    std::string label;
};

// The SDRs present, through every SoapySDR module installed.
std::vector<SdrDevice> findSdrDevices();

// The SDR that `arguments` names ("" for the first one found), de-emphasising its sound with
// the given time constant, its frequency corrected as learnt before.
std::unique_ptr<Receiver> makeSdrReceiver(const std::string& arguments, double deemphasisSeconds,
                                          const StickCorrections& corrections);
// The synthetic band, its stations as KXTUNE_VIRTUAL_STATIONS lists them (without a list, the
// band a survey meets: SyntheticBand::surveyBand).
std::unique_ptr<Receiver> makeVirtualSdrReceiver(const std::optional<std::string>& stations,
                                                 double deemphasisSeconds);
