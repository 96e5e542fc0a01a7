/*
 * Carries out the port calls on Linux, turning errno into negative return values. Direct port
 * access is compiled in for x86 alone; elsewhere ioperm() reports ENOSYS, which makes HardwarePort
 * look to /dev/port. On that way the channel from openDevPort() carries each byte request to the
 * helper, and closeDevPort() ends the helper and reaps it.
 */
#include "card/linux_port_system_calls.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <fstream>

#include "card/capabilities.h"
#include "card/port_helper.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define KXTUNE_HAVE_IOPERM 1
#endif

int LinuxPortSystemCalls::ioperm(std::uint16_t port) {
#ifdef KXTUNE_HAVE_IOPERM
    if (withIoperm_) {
        // Asks for a range of one port, so neighbouring ports stay closed to the process.
        return ::ioperm(port, 1, 1) == 0 ? 0 : -errno;
    }
#endif
    (void)port;
    return -ENOSYS;
}

std::uint8_t LinuxPortSystemCalls::inb(std::uint16_t port) {
#ifdef KXTUNE_HAVE_IOPERM
    return ::inb(port);
#else
    (void)port;
    return 0xff;
#endif
}

void LinuxPortSystemCalls::outb(std::uint16_t port, std::uint8_t byte) {
#ifdef KXTUNE_HAVE_IOPERM
    ::outb(byte, port);
#else
    (void)port;
    (void)byte;
#endif
}

int LinuxPortSystemCalls::openDevPort(std::uint16_t port) {
    int device = ::open(devPortPath_.c_str(), O_RDWR | O_CLOEXEC);
    if (device < 0) {
        return -errno;
    }
    return startPortHelper(device, port, helper_);
}

long LinuxPortSystemCalls::devPortRead(int channel, std::uint8_t& byte, std::uint16_t port) {
    return requestPortRead(channel, port, byte);
}

long LinuxPortSystemCalls::devPortWrite(int channel, std::uint8_t byte, std::uint16_t port) {
    return requestPortWrite(channel, port, byte);
}

// The helper ends when its socket closes.
void LinuxPortSystemCalls::closeDevPort(int channel) {
    ::close(channel);
    // Waiting comes after the close, as the helper would otherwise keep running and the wait would
    // not return. Resetting helper_ prevents waiting twice for the same process.
    if (helper_ > 0) {
        while (::waitpid(helper_, nullptr, 0) < 0 && errno == EINTR) {
        }
        helper_ = -1;
    }
}

int LinuxPortSystemCalls::dropPortCapabilities() {
    // The leading colons select the free function; without them this method would call itself.
    return ::dropPortCapabilities();
}

bool LinuxPortSystemCalls::holdsRawIoCapability() {
    return holdsCapability(CAP_SYS_RAWIO);
}

// "none [integrity] confidentiality": the mode in brackets is in force.
std::string LinuxPortSystemCalls::kernelLockdown() {
    std::ifstream file("/sys/kernel/security/lockdown");
    std::string modes;
    // If the file cannot be read, modes stays empty, no bracket is found and the result is empty,
    // the same as for no lockdown.
    std::getline(file, modes);
    std::size_t open = modes.find('[');
    std::size_t close = modes.find(']', open);
    if (open == std::string::npos || close == std::string::npos) {
        return {};
    }
    std::string mode = modes.substr(open + 1, close - open - 1);
    return mode == "none" ? std::string() : mode;
}

int LinuxPortSystemCalls::devPortAccess() {
    // AT_EACCESS tests with the effective user and group, as a real open would, instead of the
    // real ones.
    return ::faccessat(AT_FDCWD, devPortPath_.c_str(), R_OK | W_OK, AT_EACCESS) == 0 ? 0 : -errno;
}

std::string LinuxPortSystemCalls::executablePath() {
    char path[PATH_MAX];
    // readlink adds no terminator, so the string is built from the returned length.
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : "kxtune";
}

PortSystemCalls& linuxPortSystemCalls() {
    static LinuxPortSystemCalls calls;
    return calls;
}
