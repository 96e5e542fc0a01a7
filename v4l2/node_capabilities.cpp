/*
 * Asks a V4L2 node what it can do and tests bits of the answer.
 */
#include "v4l2/node_capabilities.h"

#include <linux/videodev2.h>

#include <cstring>

#include "v4l2/ioctl_request.h"

bool NodeCapabilities::receivesRadio() const {
    return (bits & V4L2_CAP_RADIO) && (bits & V4L2_CAP_TUNER);
}

bool NodeCapabilities::hardwareSeek() const {
    return bits & V4L2_CAP_HW_FREQ_SEEK;
}

bool NodeCapabilities::rds() const {
    return bits & V4L2_CAP_RDS_CAPTURE;
}

std::optional<NodeCapabilities> queryNodeCapabilities(int fd) {
    v4l2_capability capability{};
    if (request(fd, VIDIOC_QUERYCAP, &capability) < 0) {
        return std::nullopt;
    }
    // The card name sits in a fixed-size array, so strnlen keeps the read inside it even without a
    // terminating zero.
    const char* card = reinterpret_cast<const char*>(capability.card);
    // device_caps is meaningful only when the driver sets V4L2_CAP_DEVICE_CAPS.
    return NodeCapabilities{capability.capabilities & V4L2_CAP_DEVICE_CAPS
                                ? capability.device_caps
                                : capability.capabilities,
                            std::string(card, strnlen(card, sizeof capability.card))};
}
