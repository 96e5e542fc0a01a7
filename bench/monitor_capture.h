#pragma once

#include <pulse/simple.h>

#include <span>
#include <string>
#include <vector>

#include "support/pulse_server.h"

// Records what a sink plays from its monitor, 20 ms at a time, and keeps the left channel, which
// carries the station's tone.
class MonitorCapture {
public:
    static constexpr std::size_t PIECE = PulseServer::RATE / 50;

    MonitorCapture(const std::string& sink, const std::string& client);
    ~MonitorCapture();
    MonitorCapture(const MonitorCapture&) = delete;
    MonitorCapture& operator=(const MonitorCapture&) = delete;

    // Empty while it records; otherwise what went wrong.
    const std::string& error() const { return error_; }
    // The left channel of the next piece; empty when the recording failed.
    std::span<const float> nextLeft();

private:
    pa_simple* capture_ = nullptr;
    std::string error_;
    std::vector<float> piece_, left_;
};
