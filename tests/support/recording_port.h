/*
 * Takes the place of a port backend and keeps the traffic in memory: reads and writes go into one
 * list in the order they came, while opening and closing are only counted. The port asked for is
 * kept, but the unnamed int argument is not.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "card/port_driver.h"

// One port access as a backend saw it.
struct PortAccess {
    char kind;  // 'r' or 'w'
    std::uint16_t port;
    std::uint32_t value;
    bool operator==(const PortAccess&) const = default;
};

// A backend that remembers every request and answers reads with `status`.
class RecordingPort final : public PortDriver {
public:
    std::string openPortDriver(std::uint16_t port) override {
        ++opens;
        openedPort = port;
        return {};
    }
    void closePortDriver() override { ++closes; }
    int readPort(std::uint16_t port, int, std::uint32_t& value) override {
        value = status;
        accesses.push_back({'r', port, status});
        return 0;
    }
    int writePort(std::uint16_t port, int, std::uint32_t value) override {
        accesses.push_back({'w', port, value});
        return 0;
    }

    // Leaves out the reads and keeps the low byte of each written value, so a write of 0x1FF
    // appears as 0xFF.
    std::vector<std::uint8_t> bytesWritten() const {
        std::vector<std::uint8_t> bytes;
        for (const PortAccess& access : accesses) {
            if (access.kind == 'w') {
                bytes.push_back(static_cast<std::uint8_t>(access.value));
            }
        }
        return bytes;
    }

    std::vector<PortAccess> accesses;
    std::uint32_t status = 0;
    int opens = 0;
    int closes = 0;
    std::uint16_t openedPort = 0;
};
