/*
 * Reads the calling thread's capability sets through raw system calls, and either tests one bit or
 * clears bits and writes the sets back. Dropping starts from the current sets so that unrelated
 * capabilities survive.
 */
#include "card/capabilities.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

struct Capabilities {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
};

bool readCapabilities(Capabilities& capabilities) {
    return syscall(SYS_capget, &capabilities.header, capabilities.data) == 0;
}

// A capability number selects a 32-bit word and a bit in it: 17 is bit 17 of word 0. Clearing the
// permitted bit as well keeps the process from raising the capability again.
void clear(Capabilities& capabilities, int capability) {
    std::uint32_t bit = 1u << (capability % 32);
    __user_cap_data_struct& word = capabilities.data[capability / 32];
    word.effective &= ~bit;
    word.permitted &= ~bit;
    word.inheritable &= ~bit;
}

}  // namespace

int dropPortCapabilities() {
    Capabilities capabilities;
    if (!readCapabilities(capabilities)) {
        return -errno;
    }
    clear(capabilities, CAP_SYS_RAWIO);
    if (::geteuid() != 0) {
        clear(capabilities, CAP_DAC_OVERRIDE);
    }
    return syscall(SYS_capset, &capabilities.header, capabilities.data) == 0 ? 0 : -errno;
}

bool holdsCapability(int capability) {
    Capabilities capabilities;
    return readCapabilities(capabilities) &&
           (capabilities.data[capability / 32].effective & (1u << (capability % 32))) != 0;
}
