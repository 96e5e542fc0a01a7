#pragma once

#include <functional>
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

// The SDRs present, through every SoapySDR module installed, then those served on the local
// network that the last search found ("<label> on <host>"); never waits for that search.
std::vector<SdrDevice> findSdrDevices();
// `changed` is called, from another thread, whenever sticks on the network come or go; empty:
// no one is told.
void watchSdrDevices(std::function<void()> changed);
// Waits, briefly, for a search of the network that still runs.
void finishSdrDevices();

// The SDR that `arguments` names ("" for the first one found), de-emphasising its sound with
// the given time constant, its frequency corrected as learnt before.
std::unique_ptr<Receiver> makeSdrReceiver(const std::string& arguments, double deemphasisSeconds,
                                          const StickCorrections& corrections);
// The synthetic band, its stations as KXTUNE_VIRTUAL_STATIONS lists them (without a list, the
// band a survey meets: SyntheticBand::surveyBand).
std::unique_ptr<Receiver> makeVirtualSdrReceiver(const std::optional<std::string>& stations,
                                                 double deemphasisSeconds);
