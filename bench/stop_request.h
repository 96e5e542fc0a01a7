#pragma once

#include <signal.h>

#include <csignal>

// Set by SIGINT, SIGTERM or SIGHUP once stopOnSignals() has run, so that long waits end early and
// every destructor still runs: the programs a benchmark started end with it.
inline volatile std::sig_atomic_t stopRequested = 0;

inline void stopOnSignals() {
    struct sigaction action {};
    action.sa_handler = [](int) { stopRequested = 1; };
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
}
