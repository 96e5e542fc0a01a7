#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "card/port_driver.h"

// Passes every request on to another backend and appends one line per access to a file:
// "w 0x350 0x87", "r 0x350 0xfe", and after a request the backend refused, the error's name:
// "w 0x350 0x04 EPERM". The trace goes to a regular file or a character device such as
// /dev/null; anything else, or a file that cannot be opened, is reported by the open and leaves
// the card working. Lines that cannot be written are reported once on `errors`.
class TracePort final : public PortDriver {
public:
    TracePort(std::unique_ptr<PortDriver> inner, std::string path, std::FILE* errors = stderr);
    ~TracePort() override;

    std::string openPortDriver(std::uint16_t port) override;
    void closePortDriver() override;
    int readPort(std::uint16_t port, int width, std::uint32_t& value) override;
    int writePort(std::uint16_t port, int width, std::uint32_t value) override;

private:
    std::string openTrace();
    void record(char kind, std::uint16_t port, int width, std::uint32_t value, int result);

    std::unique_ptr<PortDriver> inner_;
    std::string path_;
    std::FILE* errors_;
    int fd_ = -1;
    bool writeFailureReported_ = false;
};
