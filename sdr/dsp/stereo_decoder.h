#pragma once

#include <complex>
#include <span>
#include <vector>

#include "sdr/dsp/decimator.h"
#include "sdr/dsp/deemphasis.h"
#include "sdr/dsp/pilot_pll.h"

// From the multiplex signal to de-emphasised left and right at an eighth of its rate: L+R and
// L-R (from the pilot's 38 kHz subcarrier) travel together as one complex signal through the
// same low-pass filters, so they stay aligned, and are then matrixed. The audio band ends at
// 15 kHz and everything from AUDIO_STOP_HZ on lies 70 dB down: the pilot, and RDS, which the
// subcarrier brings down to 19 kHz in L-R and whose lower sideband reaches 16.6 kHz. The share of
// L-R follows the stereo blend, which glides (at most full scale in 50 ms) so that a change makes
// no click.
class StereoDecoder {
public:
    static constexpr unsigned DECIMATION = 8;
    static constexpr double AUDIO_STOP_HZ = 16500;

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
    Decimator audioBand_;  // the sharp edge, cut once at the audio rate
    std::vector<float> subcarrier_;
    std::vector<std::complex<float>> sumAndDifference_, between_, decimated_;
    float differenceGain_;
    Deemphasis deemphasis_;
    float blend_ = 0;
    float blendStep_;
};
