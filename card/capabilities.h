#pragma once

// The capabilities that reach I/O ports, through raw capget/capset: libcap stays out of the
// dependencies for these few bits.

// Gives up CAP_SYS_RAWIO and, in a process not running as root, CAP_DAC_OVERRIDE, which such a
// process holds only because its file was given it to open /dev/port. Returns 0 or -errno.
int dropPortCapabilities();

// Whether `capability` (CAP_...) is in the process's effective set.
bool holdsCapability(int capability);
