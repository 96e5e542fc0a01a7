#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "card/port_driver.h"

// Passes every request on to another backend and appends one line per access to a file:
// "w 0x350 0x87", "r 0x350 0xfe". A trace that cannot be written is reported by the open and
// leaves the card working.
class TracePort final : public PortDriver {
public:
    TracePort(std::unique_ptr<PortDriver> inner, std::string path);
    ~TracePort() override;

    std::string openPortDriver(std::uint16_t port) override;
    void closePortDriver() override;
    int readPort(std::uint16_t port, int width, std::uint32_t& value) override;
    int writePort(std::uint16_t port, int width, std::uint32_t value) override;

private:
    void record(char kind, std::uint16_t port, int width, std::uint32_t value);

    std::unique_ptr<PortDriver> inner_;
    std::string path_;
    std::FILE* file_ = nullptr;
};
