/*
 * Turns a termination signal into a flag for code that polls and a byte on a socket pair for an
 * event loop that sleeps; the flag is never cleared.
 */
#include "shell/termination_signals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace {

// A signal handler can reach nothing but process-wide state.
volatile std::sig_atomic_t requested = 0;
int wakeUp[2] = {-1, -1};

// Only async-signal-safe work here.
void onSignal(int) {
    // The write may change errno under the code that the signal interrupted.
    int savedErrno = errno;
    requested = 1;
    char byte = 1;
    // Non-blocking, so a full socket cannot hang the handler; the flag is set already.
    [[maybe_unused]] ssize_t ignored = ::write(wakeUp[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

int catchTerminationSignals() {
    if (wakeUp[0] < 0 &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, wakeUp) != 0) {
        wakeUp[0] = wakeUp[1] = -1;
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
    return wakeUp[0];
}

bool terminationRequested() {
    return requested != 0;
}
