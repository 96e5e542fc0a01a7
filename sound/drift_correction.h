#pragma once

#include <atomic>
#include <cstddef>

// Two clocks never agree: an SDR's crystal and the sound card's differ by up to a few hundred
// parts per million, so a queue between them slowly fills or drains. The consumer reports how
// low the queue runs after each read. While that low-water mark stays within its band, nothing
// changes, so a steady queue keeps the producer's pitch exact. Where it leaves the band, a PI
// loop, once per half second, turns the distance into a factor by which the producer scales its
// output rate, and keeps what it has learnt of the two clocks. The factor stays within
// MAX_CORRECTION of 1, far below what an ear hears as pitch.
class DriftCorrection {
public:
    static constexpr double MAX_CORRECTION = 0.002;

    explicit DriftCorrection(unsigned rate);

    // Consumer side: `queued` frames are left after `played` frames were taken; the lowest level
    // of each window should lie between `floor` and `ceiling` frames.
    void afterRead(std::size_t queued, std::size_t played, std::size_t floor, std::size_t ceiling);
    // Consumer side: the queue was emptied or refilled from nothing; the window starts again.
    void restart();

    // Producer side: the factor for the producer's output rate.
    double producerFactor() const { return factor_.load(std::memory_order_relaxed); }

private:
    double rate_;
    std::size_t windowFrames_;
    std::size_t playedInWindow_ = 0;
    std::size_t lowest_ = 0;
    bool windowOpen_ = false;
    double integral_ = 0;
    std::atomic<double> factor_{1.0};
};
