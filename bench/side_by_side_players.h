#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "process_group.h"

// How kxtune and gqrx are started on the same SoapySDR stick, each in a fresh home of its own
// (HOME and the XDG folders already point there), tuned to the station and playing into `sink`.
struct StickSetup {
    std::string soapyArguments;  // the stick's SoapySDR arguments, such as "driver=..."
    double stationHz;
    double sampleRate;
    std::string sink;
};

// Each gives the program, and when it is not playing `why` says what went wrong; the program is
// left as it is, to be looked at, until the group is stopped.
std::unique_ptr<ProcessGroup> startKxtune(const std::string& binary, const StickSetup& stick,
                                          const std::filesystem::path& home, std::string& why);
std::unique_ptr<ProcessGroup> startGqrx(const StickSetup& stick, const std::filesystem::path& home,
                                        std::string& why);

// The titles of the windows shown on this process's display, where a question a program asks
// would be, as "[title] [title]".
std::string windowTitles();
// The last lines a program wrote to its log, in one line.
std::string endOfOutput(const std::filesystem::path& log);
