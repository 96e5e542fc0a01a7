#pragma once

#include <cstdint>
#include <cstdio>

#include "shell/receiver_choice.h"

class PortDriver;
class ProfileStore;
class WindowSystem;

inline constexpr char NO_DISPLAY_LINE[] = "Unable to initialize anchor block handle.\n";
inline constexpr char NO_QUEUE_LINE[] = "Unable to create message queue.\n";

// The card's port as the command line chooses it: 0x350 for the program name alone, else 0x358.
std::uint16_t cardBasePortFor(int argumentCount);

// The life of the tuner: settings in, receiver open, window run, receiver closed, settings out.
// `driver` is the card's backend; `sources` say where other receivers are to be found.
// Returns the exit code.
int runTuner(int argumentCount, WindowSystem& windows, ProfileStore& profile, PortDriver& driver,
             std::FILE* standardOutput, ReceiverSources sources = {});
