/*
 * Takes one I/O port, gives up the privilege that was needed for it, and then passes single bytes
 * through whichever way worked. Taking the port tries ioperm first and /dev/port second, and
 * access_ records the result, which later reads, writes and the close go by. The outcome is kept
 * as a text in problem_, empty for success, so acquire() can run early and openPortDriver() can
 * report it later. When neither way works, the two error codes are turned into advice for the
 * user.
 */
#include "card/hardware_port.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

std::string hex(std::uint16_t port) {
    // The longest result, "0xffff", takes seven bytes with its terminator.
    char text[8];
    std::snprintf(text, sizeof text, "0x%x", port);
    return text;
}

bool isPermissionError(int error) {
    return error == EPERM || error == EACCES;
}

// The way to another receiver, as the end of a sentence.
std::string otherReceiverHint(CardChooser chooser) {
    return chooser == CardChooser::user ? "set KXTUNE_CARD=virtual to use the virtual card."
                                        : "right-click the tuner window to choose another "
                                          "receiver, such as the virtual card.";
}

// The same, as a sentence of its own.
std::string otherReceiverSentence(CardChooser chooser) {
    std::string sentence = otherReceiverHint(chooser);
    // Works because both hints begin with a lowercase ASCII letter: "set" becomes "Set".
    sentence[0] = static_cast<char>(sentence[0] - 'a' + 'A');
    return sentence;
}

std::string capabilityText(std::uint16_t port, const std::string& executable, CardChooser chooser) {
    return "kxtune may not reach the card's I/O port " + hex(port) +
           ": it needs the CAP_SYS_RAWIO capability. Grant it with `sudo setcap cap_sys_rawio+ep " +
           executable + "`, or " + otherReceiverHint(chooser);
}

std::string devPortPermissionText(std::uint16_t port, const std::string& executable,
                                  CardChooser chooser) {
    return "kxtune reaches the card's I/O port " + hex(port) +
           " through /dev/port here, which only root may open for writing: it needs the "
           "CAP_SYS_RAWIO and CAP_DAC_OVERRIDE capabilities, and gives both up once it holds the "
           "port. Grant them with `sudo setcap cap_sys_rawio,cap_dac_override+ep " +
           executable + "`, or " + otherReceiverHint(chooser);
}

std::string lockdownText(std::uint16_t port, const std::string& mode, CardChooser chooser) {
    return "The kernel is locked down (" + mode + "), so no program may reach I/O ports such as " +
           "the card's " + hex(port) + ". Lockdown comes with Secure Boot: switch Secure Boot " +
           "off in the firmware settings, or run `sudo mokutil --disable-validation` and " +
           "restart. Or " + otherReceiverHint(chooser);
}

std::string confinedText(std::uint16_t port, int error, CardChooser chooser) {
    std::string why = std::strerror(error);
    return "kxtune holds the CAP_SYS_RAWIO capability, yet the system refuses it the card's I/O " +
           ("port " + hex(port)) + " (" + why + "): a container or a security policy keeps it " +
           "out. Start kxtune outside it, or " + otherReceiverHint(chooser);
}

std::string unavailableText(std::uint16_t port, int iopermError, int devPortError,
                            CardChooser chooser) {
    return "This system offers no way to reach the card's I/O port " + hex(port) +
           " (ioperm: " + std::strerror(iopermError) +
           "; /dev/port: " + std::strerror(devPortError) + "). " + otherReceiverSentence(chooser);
}

}  // namespace

// The explicit close releases the /dev/port channel; after an earlier close access_ is none, so
// nothing is closed twice.
HardwarePort::~HardwarePort() {
    closePortDriver();
}

std::string HardwarePort::openPortDriver(std::uint16_t port) {
    // The port is taken at most once through here. By the time of a later call the capability may
    // be gone, so the stored result is reported instead of trying again.
    if (!acquired_) {
        acquire(port);
    }
    return port == port_ ? problem_
                         : "kxtune holds I/O port " + hex(port_) + ", not " + hex(port) + ".";
}

const std::string& HardwarePort::acquire(std::uint16_t port) {
    acquired_ = true;
    port_ = port;
    problem_ = takePort(port);
    return problem_;
}

std::string HardwarePort::takePort(std::uint16_t port) {
    // The system calls return -errno, so negating gives a positive error code, or 0 for success.
    int iopermError = -system_.ioperm(port);
    int devPortError = 0;
    if (iopermError == 0) {
        access_ = Access::ioperm;
    } else {
        // Any ioperm failure leads here, not just ENOSYS, and both errors are kept for the advice.
        int fd = system_.openDevPort(port);
        if (fd >= 0) {
            devPortFd_ = fd;
            access_ = Access::devPort;
        } else {
            devPortError = -fd;
        }
    }
    if (access_ == Access::none) {
        return accessAdvice(port, iopermError, devPortError);
    }
    // The port stays ours without the capability; keeping it would only widen what a fault could
    // do.
    if (int error = -system_.dropPortCapabilities()) {
        return std::string("kxtune holds the card's port but could not give up CAP_SYS_RAWIO: ") +
               std::strerror(error) + ".";
    }
    return {};
}

// What keeps the port out of reach, and what the user can do about it. Where ioperm exists it is
// the way in; elsewhere /dev/port is.
std::string HardwarePort::accessAdvice(std::uint16_t port, int iopermError, int devPortError) {
    // ENOSYS means there is no ioperm here, so the /dev/port error is the one that matters. If
    // ioperm fails with EPERM and /dev/port with EACCES, the advice rests on EPERM.
    bool devPortWay = iopermError == ENOSYS;
    int error = devPortWay ? devPortError : iopermError;
    // Errors other than a refusal, such as a missing /dev/port, cannot be cured by granting
    // capabilities.
    if (!isPermissionError(error)) {
        return unavailableText(port, iopermError, devPortError, chooser_);
    }
    // Lockdown is checked before the capabilities because granting them does not help while it is
    // in force.
    if (std::string mode = system_.kernelLockdown(); !mode.empty()) {
        return lockdownText(port, mode, chooser_);
    }
    // EACCES points to the file's permissions. With EPERM the permissions are asked about
    // separately, so that the user learns of both capabilities at once instead of meeting a second
    // refusal after granting the first.
    if (devPortWay && (error == EACCES || system_.devPortAccess() != 0)) {
        return devPortPermissionText(port, system_.executablePath(), chooser_);
    }
    if (!system_.holdsRawIoCapability()) {
        return capabilityText(port, system_.executablePath(), chooser_);
    }
    // What remains is a refusal despite the capability being held, so something outside the
    // process must be the cause.
    return confinedText(port, error, chooser_);
}

void HardwarePort::closePortDriver() {
    if (access_ == Access::devPort) {
        system_.closeDevPort(devPortFd_);
        devPortFd_ = -1;
    }
    access_ = Access::none;
}

// Only the card's own port, one byte at a time: a wider access would reach its neighbours.
int HardwarePort::refusal(std::uint16_t port, int width) const {
    // Checked before the port and width, so any access without a held port gives EBADF, and a
    // wrong port or width on a held one gives EPERM.
    if (access_ == Access::none) {
        return EBADF;
    }
    return port == port_ && width == 1 ? 0 : EPERM;
}

int HardwarePort::readPort(std::uint16_t port, int width, std::uint32_t& value) {
    // Set before any check, so a caller that ignores the error sees all ones and not a stale
    // value.
    value = 0xffffffff;
    if (int error = refusal(port, width)) {
        return error;
    }
    if (access_ == Access::ioperm) {
        value = system_.inb(port);
        return 0;
    }
    std::uint8_t byte = 0;
    long done = system_.devPortRead(devPortFd_, byte, port);
    // Exactly one byte must arrive. A negative count carries -errno, and a count of 0 has no error
    // code of its own, so it becomes EIO.
    if (done != 1) {
        return done < 0 ? static_cast<int>(-done) : EIO;
    }
    value = byte;
    return 0;
}

int HardwarePort::writePort(std::uint16_t port, int width, std::uint32_t value) {
    if (int error = refusal(port, width)) {
        return error;
    }
    // Just the low byte goes out: 0x1ff is written as 0xff.
    auto byte = static_cast<std::uint8_t>(value);
    if (access_ == Access::ioperm) {
        system_.outb(port, byte);
        return 0;
    }
    long done = system_.devPortWrite(devPortFd_, byte, port);
    if (done != 1) {
        return done < 0 ? static_cast<int>(-done) : EIO;
    }
    return 0;
}

std::string dropPortRights(PortSystemCalls& system) {
    // Here failure yields a complete sentence for the user, while success yields an empty string.
    if (int error = -system.dropPortCapabilities()) {
        return std::string("kxtune cannot give up the CAP_SYS_RAWIO capability (") +
               std::strerror(error) + ") and does not run with the right to reach every I/O port.";
    }
    return {};
}
