#pragma once

#include <sys/types.h>

#include <string>

#include "card/hardware_port.h"

// The port calls as Linux offers them. /dev/port is held by a helper process (see
// port_helper.h), never by this one.
class LinuxPortSystemCalls final : public PortSystemCalls {
public:
    // Tests and benchmarks name a file that stands in for /dev/port and leave ioperm out.
    explicit LinuxPortSystemCalls(std::string devPortPath = "/dev/port", bool withIoperm = true)
        : devPortPath_(std::move(devPortPath)), withIoperm_(withIoperm) {}

    int ioperm(std::uint16_t port) override;
    std::uint8_t inb(std::uint16_t port) override;
    void outb(std::uint16_t port, std::uint8_t byte) override;
    int openDevPort(std::uint16_t port) override;
    long devPortRead(int channel, std::uint8_t& byte, std::uint16_t port) override;
    long devPortWrite(int channel, std::uint8_t byte, std::uint16_t port) override;
    void closeDevPort(int channel) override;
    int dropPortCapabilities() override;
    bool holdsRawIoCapability() override;
    std::string kernelLockdown() override;
    int devPortAccess() override;
    std::string executablePath() override;

private:
    std::string devPortPath_;
    bool withIoperm_;
    pid_t helper_ = -1;
};
