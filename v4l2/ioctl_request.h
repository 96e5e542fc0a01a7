#pragma once

#include <sys/ioctl.h>

#include <cerrno>

// One V4L2 request, made again when a signal interrupts it.
inline int request(int fd, unsigned long code, void* argument) {
    int result;
    do {
        result = ::ioctl(fd, code, argument);
    } while (result < 0 && errno == EINTR);
    return result;
}
