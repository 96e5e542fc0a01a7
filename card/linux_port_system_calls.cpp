#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "card/hardware_port.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define KXTUNE_HAVE_IOPERM 1
#endif

namespace {

class LinuxPortSystemCalls final : public PortSystemCalls {
public:
    int ioperm(std::uint16_t port) override {
#ifdef KXTUNE_HAVE_IOPERM
        return ::ioperm(port, 1, 1) == 0 ? 0 : -errno;
#else
        (void)port;
        return -ENOSYS;
#endif
    }

    std::uint8_t inb(std::uint16_t port) override {
#ifdef KXTUNE_HAVE_IOPERM
        return ::inb(port);
#else
        (void)port;
        return 0xff;
#endif
    }

    void outb(std::uint16_t port, std::uint8_t byte) override {
#ifdef KXTUNE_HAVE_IOPERM
        ::outb(byte, port);
#else
        (void)port;
        (void)byte;
#endif
    }

    int openDevPort() override {
        int fd = ::open("/dev/port", O_RDWR | O_CLOEXEC);
        return fd >= 0 ? fd : -errno;
    }

    long pread(int fd, std::uint8_t& byte, std::uint16_t port) override {
        ssize_t done = ::pread(fd, &byte, 1, port);
        return done >= 0 ? done : -errno;
    }

    long pwrite(int fd, std::uint8_t byte, std::uint16_t port) override {
        ssize_t done = ::pwrite(fd, &byte, 1, port);
        return done >= 0 ? done : -errno;
    }

    void close(int fd) override {
        ::close(fd);
    }

    // Raw capget/capset keep libcap out of the dependencies for this one bit.
    int dropRawIoCapability() override {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
        if (syscall(SYS_capget, &header, data) != 0) {
            return -errno;
        }
        constexpr unsigned word = CAP_SYS_RAWIO / 32;
        constexpr std::uint32_t bit = 1u << (CAP_SYS_RAWIO % 32);
        data[word].effective &= ~bit;
        data[word].permitted &= ~bit;
        data[word].inheritable &= ~bit;
        return syscall(SYS_capset, &header, data) == 0 ? 0 : -errno;
    }

    std::string executablePath() override {
        char path[PATH_MAX];
        ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
        return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : "kxtune";
    }
};

}  // namespace

PortSystemCalls& linuxPortSystemCalls() {
    static LinuxPortSystemCalls calls;
    return calls;
}
