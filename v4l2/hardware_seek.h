#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "v4l2/device_thread.h"

// One VIDIOC_S_HW_FREQ_SEEK on a thread of its own. The request blocks until the device has found
// a station or searched its whole range, and a non-blocking file handle gets EAGAIN, so the seek
// opens the node for itself. Nobody waits for it: dropping it leaves a seek under way to finish
// on its own.
class HardwareSeek {
public:
    struct Outcome {
        int error = 0;            // 0: found; ENODATA: nothing found; else what the device said
        std::uint32_t units = 0;  // where the tuner stopped, in its unit; 0 unless found
    };

    // `spacingHz`: the grid the device searches on.
    HardwareSeek(const std::string& path, bool upward, bool wrapAround, std::uint32_t spacingHz);

    // Nothing while the device searches.
    std::optional<Outcome> outcome() const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    DeviceThread thread_;
};
