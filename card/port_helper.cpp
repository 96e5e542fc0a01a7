#include "card/port_helper.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "card/capabilities.h"

namespace {

// One datagram each way. Both sides are the same program, so the layout needs no encoding.
struct Request {
    char kind;  // 'r' or 'w'
    std::uint8_t byte;
    std::uint16_t port;
};

struct Answer {
    std::int32_t result;  // 1, or -errno
    std::uint8_t byte;
};

template <typename Message>
bool sendMessage(int channel, const Message& message) {
    ssize_t sent;
    do {
        sent = ::send(channel, &message, sizeof message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(sizeof message);
}

// The size received, 0 when the other end is gone.
template <typename Message>
ssize_t receiveMessage(int channel, Message& message) {
    ssize_t received;
    do {
        received = ::recv(channel, &message, sizeof message, MSG_TRUNC);
    } while (received < 0 && errno == EINTR);
    return received;
}

// An empty request reads like the end of the connection; only a hang-up tells the two apart.
bool peerGone(int channel) {
    pollfd watch{channel, POLLRDHUP, 0};
    return ::poll(&watch, 1, 0) > 0 && (watch.revents & (POLLRDHUP | POLLHUP)) != 0;
}

// The helper keeps nothing of the tuner's but its two descriptors: no file, socket or display
// connection that happened to be open at the fork.
bool closeAllBut(int first, int second) {
    unsigned low = static_cast<unsigned>(std::min(first, second));
    unsigned high = static_cast<unsigned>(std::max(first, second));
    return (low == 0 || ::close_range(0, low - 1, 0) == 0) &&
           (high == low + 1 || ::close_range(low + 1, high - 1, 0) == 0) &&
           ::close_range(high + 1, ~0u, 0) == 0;
}

// Everything the helper does before it serves. False when it cannot be made safe to run.
bool becomeHelper(int channel, int device) {
    // The helper lives as long as the tuner: it ends when the tuner's end closes, and a Ctrl-C
    // or a hang-up meant for the tuner must not cut the tuner off from its card.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGTERM, SIG_IGN);
    // The descriptor is all it needs; the rights that opened it go, and nobody may read the
    // helper's memory or attach to it, as it runs with them until the drop.
    return closeAllBut(channel, device) && dropPortCapabilities() == 0 &&
           ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
}

Answer serve(const Request& request, int device, std::uint16_t port) {
    Answer answer{1, request.byte};
    if (request.port != port) {
        answer.result = -EPERM;
        return answer;
    }
    ssize_t done = request.kind == 'r' ? ::pread(device, &answer.byte, 1, port)
                                       : ::pwrite(device, &request.byte, 1, port);
    if (done != 1) {
        answer.result = done < 0 ? -errno : -EIO;
    }
    return answer;
}

long ask(int channel, const Request& request, std::uint8_t& byte) {
    if (!sendMessage(channel, request)) {
        return -EPIPE;
    }
    Answer answer{};
    if (receiveMessage(channel, answer) != static_cast<ssize_t>(sizeof answer)) {
        return -EPIPE;
    }
    byte = answer.byte;
    return answer.result;
}

}  // namespace

void servePort(int channel, int device, std::uint16_t port) {
    Request request{};
    for (;;) {
        ssize_t received = receiveMessage(channel, request);
        if (received < 0 || (received == 0 && peerGone(channel))) {
            return;
        }
        Answer answer{-EINVAL, 0};
        if (received == static_cast<ssize_t>(sizeof request) &&
            (request.kind == 'r' || request.kind == 'w')) {
            answer = serve(request, device, port);
        }
        if (!sendMessage(channel, answer)) {
            return;
        }
    }
}

int startPortHelper(int device, std::uint16_t port, pid_t& helper) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        int error = errno;
        ::close(device);
        return -error;
    }
    helper = ::fork();
    if (helper < 0) {
        int error = errno;
        ::close(ends[0]);
        ::close(ends[1]);
        ::close(device);
        return -error;
    }
    if (helper == 0) {
        if (!becomeHelper(ends[1], device)) {
            // The tuner's requests then fail as with a helper that is gone.
            ::_exit(HELPER_UNSAFE_EXIT_CODE);
        }
        servePort(ends[1], device, port);
        ::_exit(0);
    }
    ::close(ends[1]);
    ::close(device);
    return ends[0];
}

long requestPortRead(int channel, std::uint16_t port, std::uint8_t& byte) {
    return ask(channel, {'r', 0, port}, byte);
}

long requestPortWrite(int channel, std::uint16_t port, std::uint8_t byte) {
    std::uint8_t echoed = 0;
    return ask(channel, {'w', byte, port}, echoed);
}
