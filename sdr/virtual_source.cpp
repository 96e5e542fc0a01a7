#include "sdr/virtual_source.h"

#include <algorithm>
#include <thread>

VirtualSource::VirtualSource(const std::vector<VirtualStation>& stations, double rate,
                             std::string problem, double clockError)
    : rate_(rate),
      pace_(rate * (1 + clockError)),
      problem_(std::move(problem)),
      band_(SyntheticBand::stationsFor(stations), rate) {}

VirtualSource::VirtualSource(const std::vector<SyntheticStationSettings>& stations, double rate)
    : rate_(rate), pace_(rate), band_(stations, rate) {}

std::string VirtualSource::open() {
    start_ = std::chrono::steady_clock::now();
    delivered_ = 0;
    return problem_;
}

long VirtualSource::read(std::span<std::complex<float>> out, std::chrono::milliseconds timeout) {
    using namespace std::chrono;
    auto now = steady_clock::now();
    auto due = [&](std::uint64_t samples) {
        return start_ + duration_cast<steady_clock::duration>(duration<double>(samples / pace_));
    };
    // Deliver what a stick would have by now, and wait for a whole block when there is less.
    auto ready = static_cast<std::uint64_t>(duration<double>(now - start_).count() * pace_);
    // After a long stall a stick's buffers overflow too: what is older than a second is lost.
    if (ready > delivered_ + static_cast<std::uint64_t>(pace_)) {
        delivered_ = ready - out.size();
    }
    std::uint64_t wanted = delivered_ + out.size();
    if (ready < wanted) {
        auto when = due(wanted);
        if (when - now > timeout) {
            std::this_thread::sleep_for(timeout);
            return 0;
        }
        std::this_thread::sleep_until(when);
    }
    band_.generate(out);
    delivered_ += out.size();
    return static_cast<long>(out.size());
}
