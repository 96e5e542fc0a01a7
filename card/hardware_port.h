#pragma once

#include <cstdint>
#include <string>

#include "card/port_driver.h"

// The operating-system calls the hardware backend makes, so that tests can stand in for them.
// Each returns 0 (or a descriptor, or a byte count) on success and -errno on failure.
class PortSystemCalls {
public:
    virtual ~PortSystemCalls() = default;
    virtual int ioperm(std::uint16_t port) = 0;  // -ENOSYS where the architecture has none
    virtual std::uint8_t inb(std::uint16_t port) = 0;
    virtual void outb(std::uint16_t port, std::uint8_t byte) = 0;
    virtual int openDevPort() = 0;
    virtual long pread(int fd, std::uint8_t& byte, std::uint16_t port) = 0;
    virtual long pwrite(int fd, std::uint8_t byte, std::uint16_t port) = 0;
    virtual void close(int fd) = 0;
    virtual int dropRawIoCapability() = 0;
    virtual std::string executablePath() = 0;
};

PortSystemCalls& linuxPortSystemCalls();

// The card on the bus: x86 ioperm for its one port, else /dev/port. Needs CAP_SYS_RAWIO to take
// the port, and gives the capability up as soon as the port is held.
class HardwarePort final : public PortDriver {
public:
    explicit HardwarePort(PortSystemCalls& system = linuxPortSystemCalls()) : system_(system) {}
    ~HardwarePort() override;

    // Takes the port (no access to it yet) so that the capability can go before anything else
    // runs. Returns what the open will report: empty when all went well.
    const std::string& acquire(std::uint16_t port);

    // Reports how taking the port went, taking it first if acquire has not been called.
    std::string openPortDriver(std::uint16_t port) override;
    void closePortDriver() override;
    int readPort(std::uint16_t port, int width, std::uint32_t& value) override;
    int writePort(std::uint16_t port, int width, std::uint32_t value) override;

private:
    enum class Access { none, ioperm, devPort };
    std::string takePort(std::uint16_t port);
    int refusal(std::uint16_t port, int width) const;

    PortSystemCalls& system_;
    Access access_ = Access::none;
    std::uint16_t port_ = 0;
    int devPortFd_ = -1;
    bool acquired_ = false;
    std::string problem_;
};
