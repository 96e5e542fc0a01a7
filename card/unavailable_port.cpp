/*
 * Refuses each request with ENODEV; a read also yields all ones.
 */
#include "card/unavailable_port.h"

#include <cerrno>

int UnavailablePort::readPort(std::uint16_t, int, std::uint32_t& value) {
    value = 0xffffffff;
    return ENODEV;
}

int UnavailablePort::writePort(std::uint16_t, int, std::uint32_t) {
    return ENODEV;
}
