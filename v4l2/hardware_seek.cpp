/*
 * Runs one blocking hardware seek on a DeviceThread and leaves its outcome where the owner can
 * poll for it. The work holds the shared state and copies of its arguments, not the HardwareSeek,
 * so it can finish after the object is gone.
 */
#include "v4l2/hardware_seek.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <unistd.h>

#include <mutex>

#include "v4l2/ioctl_request.h"

// The outcome stays empty until the seek has ended, well or badly, and is then set once.
struct HardwareSeek::Shared {
    mutable std::mutex mutex;
    std::optional<Outcome> outcome;
};

namespace {

HardwareSeek::Outcome seek(const std::string& path, bool upward, bool wrapAround,
                           std::uint32_t spacingHz) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return {errno, 0};
    }
    v4l2_hw_freq_seek request{};
    request.tuner = 0;
    request.type = V4L2_TUNER_RADIO;
    request.seek_upward = upward;
    request.wrap_around = wrapAround;
    request.spacing = spacingHz;
    HardwareSeek::Outcome outcome;
    if (::request(fd, VIDIOC_S_HW_FREQ_SEEK, &request) < 0) {
        // Saved before close(), which may change errno.
        outcome.error = errno;
    } else {
        v4l2_frequency frequency{};
        frequency.tuner = 0;
        if (::request(fd, VIDIOC_G_FREQUENCY, &frequency) < 0) {
            // The device stopped somewhere, but without a position the seek counts as failed and
            // units stays 0.
            outcome.error = errno;
        } else {
            outcome.units = frequency.frequency;
        }
    }
    ::close(fd);
    return outcome;
}

}  // namespace

HardwareSeek::HardwareSeek(const std::string& path, bool upward, bool wrapAround,
                           std::uint32_t spacingHz)
    : shared_(std::make_shared<Shared>()) {
    thread_.post([shared = shared_, path, upward, wrapAround, spacingHz] {
        Outcome outcome = seek(path, upward, wrapAround, spacingHz);
        // Locked only after the seek, so that outcome() never waits for the device.
        std::lock_guard lock(shared->mutex);
        shared->outcome = outcome;
    });
}

std::optional<HardwareSeek::Outcome> HardwareSeek::outcome() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->outcome;
}
