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
    // /dev/port for `port` alone: a channel that serves that port's bytes, one transfer each.
    virtual int openDevPort(std::uint16_t port) = 0;
    virtual long devPortRead(int channel, std::uint8_t& byte, std::uint16_t port) = 0;
    virtual long devPortWrite(int channel, std::uint8_t byte, std::uint16_t port) = 0;
    virtual void closeDevPort(int channel) = 0;
    virtual int dropPortCapabilities() = 0;
    // What a refusal may come from.
    virtual bool holdsRawIoCapability() = 0;
    virtual std::string kernelLockdown() = 0;  // the mode in force, empty for none
    virtual int devPortAccess() = 0;           // whether file permissions let /dev/port open
    virtual std::string executablePath() = 0;
};

PortSystemCalls& linuxPortSystemCalls();

// Who chose the card, which decides the way to another receiver that each refusal ends with: a
// user who named it in KXTUNE_CARD sets the variable again; otherwise (the program's own pick, a
// saved or a menu choice) the window's receiver menu is the way.
enum class CardChooser { user, program };

// Gives up the rights to reach I/O ports for the rest of the run, whatever the backend. Returns
// empty when they are gone, else why not: the program must then not go on.
std::string dropPortRights(PortSystemCalls& system = linuxPortSystemCalls());

// The card on the bus: x86 ioperm for its one port, else /dev/port through a helper process that
// serves that port alone. Needs CAP_SYS_RAWIO to take the port, and gives it up as soon as the
// port is held.
class HardwarePort final : public PortDriver {
public:
    explicit HardwarePort(PortSystemCalls& system = linuxPortSystemCalls(),
                          CardChooser chooser = CardChooser::user)
        : system_(system), chooser_(chooser) {}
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
    std::string accessAdvice(std::uint16_t port, int iopermError, int devPortError);
    int refusal(std::uint16_t port, int width) const;

    PortSystemCalls& system_;
    CardChooser chooser_;
    Access access_ = Access::none;
    std::uint16_t port_ = 0;
    int devPortFd_ = -1;
    bool acquired_ = false;
    std::string problem_;
};
