#pragma once

#include <complex>
#include <cstddef>
#include <span>

// Moves a signal down in frequency by a settable amount: each sample times e^(-j 2 pi f n / rate).
// The oscillator is LANES unit phasors a sample apart, each turned LANES steps at a time, so that
// the compiler can run them side by side; they are put back on the unit circle once per block.
class FrequencyShifter {
public:
    explicit FrequencyShifter(double sampleRate);

    // Takes effect from the next sample on, without a jump in phase.
    void setShift(double hz);
    double shift() const { return shiftHz_; }
    // `out` may be `in`.
    void execute(std::span<const std::complex<float>> in, std::span<std::complex<float>> out);

private:
    static constexpr std::size_t LANES = 4;

    // Lays the lanes out from `first`, the oscillator at the next sample.
    void startLanesAt(std::complex<double> first);

    double sampleRate_;
    double shiftHz_ = 0;
    std::complex<double> step_{1, 0};  // e^(-j 2 pi f / rate)
    float re_[LANES], im_[LANES];      // the oscillator at the next LANES samples
    float stepRe_ = 1, stepIm_ = 0;    // step_ to the power LANES
};
