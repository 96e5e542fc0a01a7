/*
 * Holds one TCP connection to a port on the loopback interface and trades newline-ended commands
 * for single-line answers. A failed connection leaves socket_ at -1, on which ask returns "" at
 * once. Bytes received past an answer's newline stay in pending_, so the next ask takes its answer
 * from there before it reads the socket.
 */
#include "gqrx_remote.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int ANSWER_MS = 3000;

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace

GqrxRemote::GqrxRemote(int port) : socket_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address = loopback(port);
    if (socket_ >= 0 &&
        connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // The -1 makes connected() false and keeps the destructor from closing the descriptor
        // twice.
        close(socket_);
        socket_ = -1;
    }
}

GqrxRemote::~GqrxRemote() {
    if (socket_ >= 0) {
        close(socket_);
    }
}

std::string GqrxRemote::ask(const std::string& command) {
    std::string line = command + "\n";
    // MSG_NOSIGNAL turns writing to a closed connection into an error instead of a SIGPIPE that
    // would end the program.
    if (socket_ < 0 || send(socket_, line.data(), line.size(), MSG_NOSIGNAL) < 0) {
        return "";
    }
    for (;;) {
        if (std::size_t end = pending_.find('\n'); end != std::string::npos) {
            std::string answer = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return answer;
        }
        pollfd readable{socket_, POLLIN, 0};
        char buffer[256];
        ssize_t got = 0;
        // The timeout starts anew for each wait; recv giving 0 means the other end closed.
        if (poll(&readable, 1, ANSWER_MS) <= 0 ||
            (got = recv(socket_, buffer, sizeof buffer, 0)) <= 0) {
            return "";
        }
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
}

// Binding to port 0 lets the kernel choose, and getsockname reads the choice back; -1 if a step
// fails.
int freePort() {
    int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    int port = -1;
    if (probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    if (probe >= 0) {
        close(probe);
    }
    return port;
}
