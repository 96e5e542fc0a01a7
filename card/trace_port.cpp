/*
 * Records card access on its way to an inner PortDriver. Each read or write runs on the inner
 * driver first and is logged afterwards, so the line can hold the value read and the error. The
 * trace file is opened along with the port and stays open through closePortDriver until the
 * destructor, so a reopened card continues the same trace. Trouble with the file does not alter a
 * request's result.
 */
#include "card/trace_port.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "receiver/quoted_text.h"

namespace {

// What a file that cannot take a trace is; empty for a regular file or a character device.
const char* unsuitableKind(mode_t mode) {
    if (S_ISREG(mode) || S_ISCHR(mode)) {
        return "";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO, whose reader could stall the tuner";
    }
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    // Reached by elimination; stat and fstat do not report symbolic links, so no case is needed
    // for them.
    return "a block device";
}

std::string errorName(int error) {
    // Null for a number without a name, which is then shown as "E" and the number.
    const char* name = strerrorname_np(error);
    return name ? name : "E" + std::to_string(error);
}

}  // namespace

TracePort::TracePort(std::unique_ptr<PortDriver> inner, std::string path, std::FILE* errors)
    : inner_(std::move(inner)), path_(std::move(path)), errors_(errors) {}

TracePort::~TracePort() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::string TracePort::openPortDriver(std::uint16_t port) {
    std::string problem = inner_->openPortDriver(port);
    if (fd_ < 0) {
        if (std::string why = openTrace(); !why.empty()) {
            why = "Cannot write the port trace to " + quoted(path_) + ": " + why +
                  ". The card works without it.";
            // The user sees both texts, the driver's first.
            problem = problem.empty() ? why : problem + "\n\n" + why;
        }
    }
    return problem;
}

// The type is looked at before the open, which would wait for a FIFO's reader, and again on the
// open file in case the name changed meanwhile.
std::string TracePort::openTrace() {
    struct stat status {};
    // A failing stat, as for a file not yet created, is let through: the open below creates the
    // file or gives the reason.
    if (::stat(path_.c_str(), &status) == 0 && *unsuitableKind(status.st_mode)) {
        return std::string("it is ") + unsuitableKind(status.st_mode);
    }
    // O_NONBLOCK keeps the open from waiting should the name have become a FIFO since the stat. It
    // is cleared again once the file is accepted.
    int fd = ::open(path_.c_str(),
                    O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) {
        return std::strerror(errno);
    }
    if (::fstat(fd, &status) != 0) {
        // Saved first, because close may overwrite errno.
        int error = errno;
        ::close(fd);
        return std::strerror(error);
    }
    if (*unsuitableKind(status.st_mode)) {
        ::close(fd);
        return std::string("it is ") + unsuitableKind(status.st_mode);
    }
    ::fcntl(fd, F_SETFL, O_APPEND);
    // Set only after the checks pass, as record takes a negative fd_ to mean no trace.
    fd_ = fd;
    return {};
}

void TracePort::closePortDriver() {
    inner_->closePortDriver();
}

int TracePort::readPort(std::uint16_t port, int width, std::uint32_t& value) {
    int result = inner_->readPort(port, width, value);
    record('r', port, width, value, result);
    return result;
}

int TracePort::writePort(std::uint16_t port, int width, std::uint32_t value) {
    int result = inner_->writePort(port, width, value);
    record('w', port, width, value, result);
    return result;
}

// Each line goes out in one write, so a trace stays readable while the tuner runs.
void TracePort::record(char kind, std::uint16_t port, int width, std::uint32_t value, int result) {
    if (fd_ < 0) {
        return;
    }
    // Keeps the bytes that were transferred: 0xffffffff from a failed one-byte read is logged as
    // 0xff. Width 4 is excluded because shifting a 32-bit value by 32 is undefined.
    if (width < 4) {
        value &= (1u << (8 * width)) - 1;
    }
    char line[64];
    // The value is padded to two digits per byte, so 4 prints as 0x04 at width 1 and 0x0004 at
    // width 2.
    int length = std::snprintf(line, sizeof line, "%c 0x%x 0x%0*x%s%s\n", kind, port, 2 * width,
                               value, result ? " " : "", result ? errorName(result).c_str() : "");
    ssize_t written = ::write(fd_, line, static_cast<std::size_t>(length));
    if (written != length && !writeFailureReported_) {
        writeFailureReported_ = true;
        std::fprintf(
            errors_,
            "kxtune: cannot write the port trace to %s: %s. It misses lines from here on.\n",
            path_.c_str(), written < 0 ? std::strerror(errno) : "short write");
    }
}
