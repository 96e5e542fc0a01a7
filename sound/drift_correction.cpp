#include "sound/drift_correction.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double WINDOW_SECONDS = 0.5;
// The queue level is an integral of the rate difference, so a PI loop settles it. These gains
// give a critically damped loop with a time constant of 5 s: a queue that leaves its band at
// 0.3 % of drift goes about 6 ms beyond it, at a real crystal's 100 ppm a fifth of a millisecond.
constexpr double PROPORTIONAL = 0.2;  // per second
constexpr double INTEGRAL = PROPORTIONAL * PROPORTIONAL / 4;

}  // namespace

DriftCorrection::DriftCorrection(unsigned rate)
    : rate_(rate), windowFrames_(static_cast<std::size_t>(rate * WINDOW_SECONDS)) {}

void DriftCorrection::restart() {
    windowOpen_ = false;
    playedInWindow_ = 0;
}

void DriftCorrection::afterRead(std::size_t queued, std::size_t played, std::size_t floor,
                                std::size_t ceiling) {
    lowest_ = windowOpen_ ? std::min(lowest_, queued) : queued;
    windowOpen_ = true;
    playedInWindow_ += played;
    if (playedInWindow_ < windowFrames_) {
        return;
    }
    double seconds = static_cast<double>(playedInWindow_) / rate_;
    // Positive when the queue runs fuller than its band: the producer is fast.
    std::size_t nearest = std::clamp(lowest_, floor, ceiling);
    double error = (static_cast<double>(lowest_) - static_cast<double>(nearest)) / rate_;
    double correction = PROPORTIONAL * error + INTEGRAL * (integral_ + error * seconds);
    // The integral grows only while the correction is within its limit, so it cannot wind up.
    if (std::abs(correction) < MAX_CORRECTION) {
        integral_ += error * seconds;
    }
    correction = std::clamp(correction, -MAX_CORRECTION, MAX_CORRECTION);
    factor_.store(1 - correction, std::memory_order_relaxed);
    restart();
}
