#pragma once

#include <sys/types.h>

#include <cstdint>

// A child process that holds /dev/port for the tuner and serves byte reads and writes of the one
// port it was started for. The tuner keeps only its end of a socket pair, so nothing in the
// tuner's process, a plugin of the toolkit included, can reach another port. Each request is
// answered before the next one is read: requests reach the port in the order made, and a write
// has been done when its answer arrives.

// How the helper ends when it cannot give up its rights or the tuner's descriptors.
inline constexpr int HELPER_UNSAFE_EXIT_CODE = 125;

// Forks the helper for `device`, an open /dev/port (or a file standing in for it), serving
// `port` only. Returns the tuner's end of the socket and sets `helper`, or returns -errno. Either
// way `device` is closed in the calling process.
int startPortHelper(int device, std::uint16_t port, pid_t& helper);

// The helper's side: answers requests on `channel` until the other end is closed. Any port but
// `port` is refused with EPERM, a malformed request (an empty one included) with EINVAL.
void servePort(int channel, int device, std::uint16_t port);

// The tuner's side, one request and its answer. Each returns 1, or -errno for a refused or
// failed request (-EPIPE when the helper is gone).
long requestPortRead(int channel, std::uint16_t port, std::uint8_t& byte);
long requestPortWrite(int channel, std::uint16_t port, std::uint8_t byte);
