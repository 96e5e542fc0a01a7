#pragma once

#include <array>
#include <atomic>
#include <cstddef>

#include "sound/sliding_line.h"

// Two clocks never agree: an SDR's crystal and the sound card's differ by up to a few hundred
// parts per million, so a queue between them slowly fills or drains. A busy machine makes the
// queue dip too, when the producer comes late and then catches up; that is no drift and must not
// move the pitch. So the consumer reports the level after each read, and the correction looks at
// medians of the last ten fifths of a second: a late thread spoils one or two of them, drift moves
// them all.
// The clocks' ratio is measured rather than learnt by a loop: the mean level, with what the factor
// itself took or added put back, moves at just the producer's drift, and a line through the last
// minute of it gives that. The minute is fitted in two halves: a drift tilts both alike, a one-off
// step only one. A slope counts only where both stand clear of their scatter the same way, and a
// whole minute without one means equal clocks, so their pitch stays exact. While the median of
// the lows is outside its band, a term in proportion to the distance brings it back, and ends
// there: nothing learnt from a stall or a late start survives to walk the queue to the other edge
// and back. The factor moves by at most MAX_SLEW a second and stays within MAX_CORRECTION of 1,
// far below what an ear hears as pitch.
class DriftCorrection {
public:
    static constexpr double MAX_CORRECTION = 0.002;
    static constexpr double MAX_SLEW = 500e-6;

    explicit DriftCorrection(unsigned rate);

    // Consumer side: `queued` frames are left after `played` frames were taken; the lows of the
    // queue should lie between `floor` and `ceiling` frames.
    void afterRead(std::size_t queued, std::size_t played, std::size_t floor, std::size_t ceiling);
    // Consumer side: the queue was emptied or refilled from nothing; the lows are taken anew, and
    // what was measured of the clocks stays.
    void restart();

    // Producer side: the factor for the producer's output rate.
    double producerFactor() const { return factor_.load(std::memory_order_relaxed); }

private:
    void correct(std::size_t floor, std::size_t ceiling);
    void measureDrift(double level);

    static constexpr std::size_t PARTS = 10;
    static constexpr std::size_t HALF_LINE_PARTS = 150;  // half a minute of fifths of a second

    double rate_;
    std::size_t partFrames_;
    std::size_t playedInPart_ = 0;
    std::size_t lowest_ = 0;
    bool partOpen_ = false;
    double levelSum_ = 0;
    std::size_t readsInPart_ = 0;
    std::size_t lastQueued_ = 0;
    // Frames the factor has kept from the queue so far: the queue plus these moves with the
    // clocks alone.
    double withheld_ = 0;
    // The last PARTS fifths of a second: their lows, and their mean levels with withheld_ added.
    std::array<std::size_t, PARTS> lows_{};
    std::array<double, PARTS> levels_{};
    std::size_t nextLow_ = 0;
    std::size_t lowCount_ = 0;
    // The last minute of levels, in two halves: a drift moves both alike, a one-off step only one.
    SlidingLine<HALF_LINE_PARTS> older_, newer_;
    double drift_ = 0;
    double correction_ = 0;
    std::atomic<double> factor_{1.0};
};
