#include "sound/drift_correction.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double PART_SECONDS = 0.2;
// The queue level is an integral of the rate difference, so a PI loop settles it. These gains
// give a critically damped loop with a time constant of 15 s: a queue that leaves its band at
// 0.15 % of drift goes about 9 ms beyond it, at a real crystal's 100 ppm under a millisecond.
constexpr double PROPORTIONAL = 0.13;  // per second
constexpr double INTEGRAL = PROPORTIONAL * PROPORTIONAL / 4;

}  // namespace

DriftCorrection::DriftCorrection(unsigned rate)
    : rate_(rate), partFrames_(static_cast<std::size_t>(rate * PART_SECONDS)) {}

void DriftCorrection::restart() {
    partOpen_ = false;
    playedInPart_ = 0;
    lowCount_ = 0;
}

void DriftCorrection::afterRead(std::size_t queued, std::size_t played, std::size_t floor,
                                std::size_t ceiling) {
    lowest_ = partOpen_ ? std::min(lowest_, queued) : queued;
    partOpen_ = true;
    playedInPart_ += played;
    if (playedInPart_ < partFrames_) {
        return;
    }
    lows_[nextLow_] = lowest_;
    nextLow_ = (nextLow_ + 1) % lows_.size();
    lowCount_ = std::min(lowCount_ + 1, lows_.size());
    partOpen_ = false;
    playedInPart_ = 0;
    if (lowCount_ == lows_.size()) {
        correct(PART_SECONDS, floor, ceiling);
    }
}

void DriftCorrection::correct(double seconds, std::size_t floor, std::size_t ceiling) {
    std::array<std::size_t, PARTS> lows = lows_;
    auto middle = lows.begin() + static_cast<std::ptrdiff_t>(lows.size() / 2);
    std::nth_element(lows.begin(), middle, lows.end());
    // Positive when the queue runs fuller than its band: the producer is fast.
    std::size_t nearest = std::clamp(*middle, floor, ceiling);
    double error = (static_cast<double>(*middle) - static_cast<double>(nearest)) / rate_;
    // Within the band only what was learnt of the clocks stays; with none, the pitch is exact.
    double wanted = PROPORTIONAL * error + INTEGRAL * (integral_ + error * seconds);
    // The integral grows only while the correction is within its limit, so it cannot wind up.
    if (std::abs(wanted) < MAX_CORRECTION) {
        integral_ += error * seconds;
    }
    wanted = std::clamp(wanted, -MAX_CORRECTION, MAX_CORRECTION);
    double step = MAX_SLEW * seconds;
    correction_ += std::clamp(wanted - correction_, -step, step);
    factor_.store(1 - correction_, std::memory_order_relaxed);
}
