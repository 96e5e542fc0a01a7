#pragma once

#include <cerrno>

// Errors of a device that is no longer there, as a pulled USB stick answers.
inline bool gone(int error) {
    return error == ENODEV || error == ENXIO || error == ENOENT;
}
