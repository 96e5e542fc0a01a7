#pragma once

#include <complex>
#include <span>

// Locks onto the 19 kHz pilot of the multiplex signal and regenerates the 38 kHz stereo
// subcarrier from it, in phase (both cross zero upwards together, as broadcast). Reports lock
// when the pilot's in-phase level stays above a fraction of the nominal 9%, with hysteresis;
// locking takes a few milliseconds after a pilot appears.
class PilotPll {
public:
    explicit PilotPll(double sampleRate);

    // For each multiplex sample, writes 2 sin(2 phi), the subcarrier scaled so that multiplying
    // by it and low-pass filtering yields L-R at the level of L+R.
    void execute(std::span<const float> mpx, std::span<float> subcarrier);
    void reset();

    bool locked() const { return locked_; }
    // The pilot's level as the loop sees it, as a fraction of the maximum deviation.
    float pilotLevel() const { return 2 * level_; }

private:
    // Turns the oscillator on by `n` samples of the current chunk.
    void turn(const float* mpx, float* subcarrier, std::size_t n);
    void closeLoop();

    // The oscillator is a unit phasor turned a little further at every sample: exact where a
    // sine table is not, and a few multiplications where a sine is dozens of cycles. The loop
    // closes once per chunk of CHUNK samples (20 us), far faster than its 40 Hz, so that the
    // samples of a chunk do not wait on one another.
    static constexpr std::size_t CHUNK = 8;
    double oscillatorRe_ = 1, oscillatorIm_ = 0;
    std::complex<double> nominalStep_;  // e^(j 2 pi 19 kHz / rate)
    double frequency_ = 0;              // the loop's integral path, radians per sample
    double proportional_, integral_;
    float error_ = 0;
    float smoothing_;  // of the mixer products per chunk: keeps audio and 38 kHz out of the loop
    float levelSmoothing_;                              // of the lock detector, per chunk
    std::complex<float> smoothed_{0, 0}, mixed_{0, 0};  // two poles in turn
    std::complex<float> sum_{0, 0};  // of the mixer products of the chunk so far
    std::size_t filled_ = 0;         // samples of the chunk so far
    float level_ = 0;
    bool locked_ = false;
};
