#pragma once

// Sound must not wait for a busy desktop: the threads that carry it ask for round-robin
// real-time scheduling at a low priority, as sound servers do for theirs. Where the system does
// not allow it (no RLIMIT_RTPRIO, no capability) the thread runs on as before; returns whether it
// was granted.
bool preferRealTime();
