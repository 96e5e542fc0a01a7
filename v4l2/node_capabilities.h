#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What a V4L2 node says it is, asked once with VIDIOC_QUERYCAP: the node's own capabilities
// where the driver gives them, else those of the whole device.
struct NodeCapabilities {
    std::uint32_t bits = 0;  // V4L2_CAP_...
    std::string card;        // the driver's name for the card, as it gives it

    // A radio tuner: a transmitter has none.
    bool receivesRadio() const;
    bool hardwareSeek() const;
    bool rds() const;
};

// Nothing when the node does not answer the request.
std::optional<NodeCapabilities> queryNodeCapabilities(int fd);
