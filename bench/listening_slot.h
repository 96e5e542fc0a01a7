#pragma once

#include <string>
#include <vector>

#include "process_group.h"
#include "process_usage.h"
#include "stream_latency.h"
#include "support/pulse_server.h"
#include "tone_watch.h"

// What a stretch of listening to one program gave, heard at the sink's monitor.
struct SlotFigures {
    std::vector<ToneWatch::Gap> gaps;
    std::vector<double> snrDb;     // the tone's, each whole second
    std::vector<double> pitchPpm;  // how far its pitch is off, each whole second without a gap
    std::vector<StreamLatency> latencies;
    double seconds = 0;     // listened, by the clock
    double cpuSeconds = 0;  // the program's in that time
    ProcessUsage usage;     // at the end
    double load = 0;        // the machine's 1-minute load average at the end
};

// Waits until `program` plays into `sink`, lets its sound settle, then listens for `seconds`
// to a `hz` tone on the left. False when it never played, stopped, or no tone came, with `why`
// saying which, to follow the program's name.
bool listenTo(ProcessGroup& program, const PulseServer& server, const std::string& sink, double hz,
              double seconds, SlotFigures& figures, std::string& why);
