#pragma once

#include <complex>
#include <memory>
#include <span>

// Locks onto the 19 kHz pilot of the multiplex signal and regenerates the 38 kHz stereo
// subcarrier from it, in phase (both cross zero upwards together, as broadcast). Reports lock
// when the pilot's in-phase level stays above a fraction of the nominal 9%, with hysteresis;
// locking takes a few milliseconds after a pilot appears.
class PilotPll {
public:
    explicit PilotPll(double sampleRate);
    ~PilotPll();
    PilotPll(const PilotPll&) = delete;
    PilotPll& operator=(const PilotPll&) = delete;

    // For each multiplex sample, writes 2 sin(2 phi), the subcarrier scaled so that multiplying
    // by it and low-pass filtering yields L-R at the level of L+R.
    void execute(std::span<const float> mpx, std::span<float> subcarrier);
    void reset();

    bool locked() const { return locked_; }
    // The pilot's level as the loop sees it, as a fraction of the maximum deviation.
    float pilotLevel() const { return 2 * level_; }
    // The loop's phase in radians, for tests.
    float phase() const;

private:
    struct Liquid;
    std::unique_ptr<Liquid> liquid_;
    float smoothing_;       // of the mixer products: keeps the 38 kHz term out of the loop
    float levelSmoothing_;  // of the lock detector
    std::complex<float> mixed_{0, 0};
    float level_ = 0;
    bool locked_ = false;
};
