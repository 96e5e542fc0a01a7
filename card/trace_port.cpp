#include "card/trace_port.h"

#include <cerrno>
#include <cstring>
#include <utility>

TracePort::TracePort(std::unique_ptr<PortDriver> inner, std::string path)
    : inner_(std::move(inner)), path_(std::move(path)) {}

TracePort::~TracePort() {
    if (file_) {
        std::fclose(file_);
    }
}

std::string TracePort::openPortDriver(std::uint16_t port) {
    std::string problem = inner_->openPortDriver(port);
    if (!file_) {
        file_ = std::fopen(path_.c_str(), "ae");
        if (!file_) {
            std::string why = "Cannot write the port trace to " + path_ + ": " +
                              std::strerror(errno) + ". The card works without it.";
            problem = problem.empty() ? why : problem + "\n\n" + why;
        } else {
            // Whole lines reach the file at once, so a trace stays readable while the tuner runs.
            std::setvbuf(file_, nullptr, _IOLBF, BUFSIZ);
        }
    }
    return problem;
}

void TracePort::closePortDriver() {
    inner_->closePortDriver();
    if (file_) {
        std::fflush(file_);
    }
}

int TracePort::readPort(std::uint16_t port, int width, std::uint32_t& value) {
    int result = inner_->readPort(port, width, value);
    record('r', port, width, value);
    return result;
}

int TracePort::writePort(std::uint16_t port, int width, std::uint32_t value) {
    int result = inner_->writePort(port, width, value);
    record('w', port, width, value);
    return result;
}

void TracePort::record(char kind, std::uint16_t port, int width, std::uint32_t value) {
    if (file_) {
        if (width < 4) {
            value &= (1u << (8 * width)) - 1;
        }
        std::fprintf(file_, "%c 0x%x 0x%0*x\n", kind, port, 2 * width, value);
    }
}
