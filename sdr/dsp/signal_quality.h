#pragma once

#include <complex>
#include <cstddef>
#include <span>

// Tells a station from noise by the steadiness of the channel's envelope. An FM station has a
// constant envelope and noise a Rayleigh one; the second and fourth moments of |x| give the
// carrier-to-noise ratio (the M2M4 estimator): C = sqrt(2 M2^2 - M4), N = M2 - C. The mean phase
// step tells where the carrier lies.
//
// The moments are taken over windows of 5 ms and averaged over the windows since the last reset,
// the latest AVERAGE_WINDOWS (about 200 ms) weighing most: the first window judges a new
// frequency within milliseconds, and the average then holds the judgement steady. A station
// counts once its carrier stands STATION_ON_DB above the noise within LARGEST_OFFSET_HZ of where
// it was tuned (so that a neighbour 100 kHz or more away does not count), and stops counting only
// below STATION_OFF_DB: a steady signal never makes the status chatter.
class SignalQuality {
public:
    static constexpr double STATION_ON_DB = 5;
    static constexpr double STATION_OFF_DB = 3;
    static constexpr double LARGEST_OFFSET_HZ = 70e3;
    static constexpr double WINDOW_SECONDS = 0.005;
    static constexpr double AVERAGE_WINDOWS = 40;

    explicit SignalQuality(double sampleRate);

    // Carrier over noise in dB, -100 without a carrier and 100 without noise.
    static double ratioDb(double carrier, double noise);

    // `shiftedHz`: the offset the channel filter has already taken off `channel`.
    void execute(std::span<const std::complex<float>> channel, double shiftedHz);
    void reset();

    // Whether a whole window has been measured since the last reset, and how many.
    bool measured() const { return windows_ > 0; }
    std::size_t windows() const { return windows_; }
    // Carrier-to-noise ratio, averaged, in dB (-100 when nothing stands out).
    double cnrDb() const { return cnrDb_; }
    // The carrier's power alone, averaged, in the units of |sample|^2.
    double carrierPower() const { return carrier_; }
    // Where the carrier lies from the tuned frequency, averaged like the moments.
    double offsetHz() const { return offsetHz_; }
    bool station() const { return station_; }

private:
    void judge(double shiftedHz);

    double sampleRate_;
    std::size_t window_;
    std::size_t count_ = 0;
    double m2_ = 0, m4_ = 0;
    std::complex<float> previous_{0, 0};
    std::complex<double> steps_{0, 0};
    std::size_t windows_ = 0;
    double averageM2_ = 0, averageM4_ = 0;
    double offsetHz_ = 0;
    double carrier_ = 0;
    double cnrDb_ = -100;
    bool station_ = false;
};
