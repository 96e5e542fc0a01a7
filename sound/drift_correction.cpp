#include "sound/drift_correction.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double PART_SECONDS = 0.2;
// Levels go into the line in sixteenths of a frame: fine enough for the factor's fractions.
constexpr double STEPS_PER_FRAME = 16;
// The older half must hold this many fifths of a second before the halves are compared: a first
// measure some 37 s after the start, early enough that a stick 0.15 % off never runs the queue dry.
constexpr std::size_t FIRST_FIT_PARTS = 25;
// How many standard errors a slope must stand clear of zero to count as drift: fewer let the
// steps of a bursty producer pass for drift, more miss a real crystal's.
constexpr double CLEAR_OF_SCATTER = 4;
// Per second, for each second of queue beyond the band: 1 ms beyond moves the pitch 130 ppm.
constexpr double PROPORTIONAL = 0.13;

}  // namespace

DriftCorrection::DriftCorrection(unsigned rate)
    : rate_(rate), partFrames_(static_cast<std::size_t>(rate * PART_SECONDS)) {}

void DriftCorrection::restart() {
    partOpen_ = false;
    playedInPart_ = 0;
    lowCount_ = 0;
    lastQueued_ = 0;
    older_.clear();
    newer_.clear();
}

void DriftCorrection::afterRead(std::size_t queued, std::size_t played, std::size_t floor,
                                std::size_t ceiling) {
    // Frames gone that were never played were thrown away: the level's course breaks here.
    if (queued + played < lastQueued_) {
        restart();
    }
    lastQueued_ = queued;
    withheld_ += correction_ * static_cast<double>(played);
    lowest_ = partOpen_ ? std::min(lowest_, queued) : queued;
    // The lows jump by a whole burst of the producer's now and then; the mean moves smoothly.
    levelSum_ = (partOpen_ ? levelSum_ : 0) + static_cast<double>(queued) + withheld_;
    readsInPart_ = (partOpen_ ? readsInPart_ : 0) + 1;
    partOpen_ = true;
    playedInPart_ += played;
    if (playedInPart_ < partFrames_) {
        return;
    }
    lows_[nextLow_] = lowest_;
    levels_[nextLow_] = levelSum_ / static_cast<double>(readsInPart_);
    nextLow_ = (nextLow_ + 1) % lows_.size();
    lowCount_ = std::min(lowCount_ + 1, lows_.size());
    partOpen_ = false;
    // What a read took beyond the part counts towards the next, so that parts keep time.
    playedInPart_ %= partFrames_;
    if (lowCount_ == lows_.size()) {
        correct(floor, ceiling);
    }
}

void DriftCorrection::correct(std::size_t floor, std::size_t ceiling) {
    std::array<std::size_t, PARTS> lows = lows_;
    auto middle = lows.begin() + static_cast<std::ptrdiff_t>(PARTS / 2);
    std::nth_element(lows.begin(), middle, lows.end());
    std::array<double, PARTS> levels = levels_;
    std::nth_element(levels.begin(), levels.begin() + PARTS / 2, levels.end());
    measureDrift(levels[PARTS / 2]);

    // Positive when the queue runs fuller than its band: the producer is fast.
    std::size_t nearest = std::clamp(*middle, floor, ceiling);
    double error = (static_cast<double>(*middle) - static_cast<double>(nearest)) / rate_;
    double wanted = std::clamp(drift_ + PROPORTIONAL * error, -MAX_CORRECTION, MAX_CORRECTION);
    double step = MAX_SLEW * PART_SECONDS;
    correction_ += std::clamp(wanted - correction_, -step, step);
    factor_.store(1 - correction_, std::memory_order_relaxed);
}

void DriftCorrection::measureDrift(double level) {
    if (auto fallen = newer_.add(std::llround(level * STEPS_PER_FRAME))) {
        older_.add(*fallen);
    }
    if (older_.count() < FIRST_FIT_PARTS) {
        return;
    }
    auto a = older_.fit(), b = newer_.fit();
    bool clear = std::fabs(a.slope) > CLEAR_OF_SCATTER * a.standardError &&
                 std::fabs(b.slope) > CLEAR_OF_SCATTER * b.standardError;
    if (clear && (a.slope > 0) == (b.slope > 0)) {
        // The producer's surplus per frame played, which the factor takes away.
        double slope = (a.slope + b.slope) / 2 / STEPS_PER_FRAME / static_cast<double>(partFrames_);
        drift_ = std::clamp(slope, -MAX_CORRECTION, MAX_CORRECTION);
    } else if (!clear && older_.count() == HALF_LINE_PARTS) {
        drift_ = 0;
    }
}
