#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <span>

// Tells a station from noise by the steadiness of the channel's envelope. An FM station has a
// constant envelope and noise a Rayleigh one; the second and fourth moments of |x| give the
// carrier-to-noise ratio (the M2M4 estimator): C = sqrt(2 M2^2 - M4), N = M2 - C.
//
// A station counts when its carrier stands at least STATION_THRESHOLD_DB above the noise in the
// channel, the level at which FM leaves its threshold and sound turns clean, and lies within
// LARGEST_OFFSET_HZ of the channel's middle (the mean phase step tells where it lies), so that a
// neighbour 100 kHz or more away does not count. Each estimate covers
// one window of 5 ms, so a new frequency is judged within a few milliseconds of its first
// samples; the window needs no allocation.
class SignalQuality {
public:
    static constexpr double STATION_THRESHOLD_DB = 12;
    static constexpr double LARGEST_OFFSET_HZ = 70e3;
    static constexpr double WINDOW_SECONDS = 0.005;

    explicit SignalQuality(double sampleRate);

    void execute(std::span<const std::complex<float>> channel);
    void reset();

    // Whether a whole window has been measured since the last reset.
    bool measured() const { return measured_; }
    // Carrier-to-noise ratio of the latest window, in dB (-100 when nothing stands out).
    double cnrDb() const { return cnrDb_; }
    // Where the carrier lies from the channel's middle, over the latest window.
    double offsetHz() const { return offsetHz_; }
    bool station() const {
        return measured_ && cnrDb_ >= STATION_THRESHOLD_DB &&
               std::abs(offsetHz_) <= LARGEST_OFFSET_HZ;
    }

private:
    double sampleRate_;
    std::size_t window_;
    std::size_t count_ = 0;
    double m2_ = 0, m4_ = 0;
    std::complex<float> previous_{0, 0};
    std::complex<double> steps_{0, 0};
    double offsetHz_ = 0;
    bool measured_ = false;
    double cnrDb_ = -100;
};
