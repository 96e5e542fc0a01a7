#pragma once

#include "support/pulse_server.h"

// The server's view of the one stream playing, from pactl list sink-inputs, in ms (-1 when
// nothing plays): how long its sound waits in the stream's own buffer, then in the sink's.
struct StreamLatency {
    double bufferMs = -1;
    double sinkMs = -1;
};

StreamLatency streamLatency(const PulseServer& server);

inline double serverBufferMs(const PulseServer& server) {
    return streamLatency(server).bufferMs;
}
