#pragma once

#include <complex>
#include <span>
#include <vector>

#include "sdr/dsp/decimator.h"
#include "sdr/dsp/pilot_pll.h"

// From the multiplex signal to de-emphasised left and right at an eighth of its rate: L+R and
// L-R (from the pilot's 38 kHz subcarrier) travel together as one complex signal through the
// same low-pass filters (15 kHz, the pilot 70 dB down), so they stay aligned, and are then
// matrixed. The share of L-R follows the stereo blend, which glides (at most full scale in
// 50 ms) so that a change makes no click.
class StereoDecoder {
public:
    static constexpr unsigned DECIMATION = 8;

    // `largestBlock`: the most multiplex samples one execute() receives; `differenceGain`: what
    // L-R is multiplied by, to make up for a loss of the multiplex signal at 38 kHz.
    StereoDecoder(double mpxRate, double deemphasisSeconds, std::size_t largestBlock,
                  float differenceGain = 1);

    double audioRate() const { return audioRate_; }
    // Frames execute() writes for `mpxCount` samples at most.
    static std::size_t outputRoom(std::size_t mpxCount) { return mpxCount / DECIMATION + 2; }
    // `stereoShare`: 0 plays mono, 1 full stereo; glided to. Writes left and right as the real
    // and imaginary parts of `stereo`; returns the frames written.
    std::size_t execute(std::span<const float> mpx, float stereoShare,
                        std::span<std::complex<float>> stereo);
    void reset();
    // Takes effect from the next sample on; the filter's state carries over, so nothing clicks.
    void setDeemphasis(double seconds);

    const PilotPll& pilot() const { return pilot_; }

private:
    double audioRate_;
    PilotPll pilot_;
    Decimator coarse_, fine_;
    std::vector<float> subcarrier_;
    std::vector<std::complex<float>> sumAndDifference_, between_;
    float differenceGain_;
    float deemphasis_ = 1;  // one-pole coefficient
    float blend_ = 0;
    float blendStep_;
    float left_ = 0, right_ = 0;  // de-emphasis state
};
