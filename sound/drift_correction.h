#pragma once

#include <array>
#include <atomic>
#include <cstddef>

// Two clocks never agree: an SDR's crystal and the sound card's differ by up to a few hundred
// parts per million, so a queue between them slowly fills or drains. A busy machine makes the
// queue dip too, when the producer comes late and then catches up; that is no drift and must not
// move the pitch. So the consumer reports the level after each read; the correction takes the
// lowest level of each fifth of a second, and looks at the median of the last ten of those: a late thread
// spoils one or two of them, drift moves them all. While that median stays within its band
// nothing changes, so a steady queue keeps the producer's pitch exact. Where it leaves the band,
// a slow PI loop turns the distance into a factor by which the producer scales its output rate,
// and keeps what it has learnt of the two clocks. The factor moves by at most MAX_SLEW a second
// and stays within MAX_CORRECTION of 1, far below what an ear hears as pitch.
class DriftCorrection {
public:
    static constexpr double MAX_CORRECTION = 0.002;
    static constexpr double MAX_SLEW = 500e-6;

    explicit DriftCorrection(unsigned rate);

    // Consumer side: `queued` frames are left after `played` frames were taken; the lows of the
    // queue should lie between `floor` and `ceiling` frames.
    void afterRead(std::size_t queued, std::size_t played, std::size_t floor, std::size_t ceiling);
    // Consumer side: the queue was emptied or refilled from nothing; the lows are taken anew.
    void restart();

    // Producer side: the factor for the producer's output rate.
    double producerFactor() const { return factor_.load(std::memory_order_relaxed); }

private:
    void correct(double seconds, std::size_t floor, std::size_t ceiling);

    double rate_;
    std::size_t partFrames_;
    std::size_t playedInPart_ = 0;
    std::size_t lowest_ = 0;
    bool partOpen_ = false;
    // The lows of the last PARTS fifths of a second, the oldest at nextLow_ once all are in.
    static constexpr std::size_t PARTS = 10;
    std::array<std::size_t, PARTS> lows_{};
    std::size_t nextLow_ = 0;
    std::size_t lowCount_ = 0;
    double integral_ = 0;
    double correction_ = 0;
    std::atomic<double> factor_{1.0};
};
