#pragma once

#include <memory>
#include <span>

#include "sdr/dsp/pilot_pll.h"

// From the multiplex signal at MPX_RATE to de-emphasised left and right at DECODER_AUDIO_RATE:
// L+R and L-R (from the pilot's 38 kHz subcarrier) are low-pass filtered to 15 kHz and decimated
// by the same filter, so they stay aligned, then matrixed. The share of L-R follows the stereo
// blend, which glides (at most full scale in 50 ms) so that a change makes no click.
class StereoDecoder {
public:
    // `largestBlock`: the most multiplex samples one execute() receives; `differenceGain`: what
    // L-R is multiplied by, to make up for a loss of the multiplex signal at 38 kHz.
    StereoDecoder(double deemphasisSeconds, std::size_t largestBlock, float differenceGain = 1);
    ~StereoDecoder();
    StereoDecoder(const StereoDecoder&) = delete;
    StereoDecoder& operator=(const StereoDecoder&) = delete;

    // Interleaved stereo frames execute() writes for `mpxCount` samples at most.
    static std::size_t outputRoom(std::size_t mpxCount);
    // execute() takes whole multiples of this many samples.
    static unsigned decimation();
    // `stereoShare`: 0 plays mono, 1 full stereo; glided to. Returns the frames written.
    std::size_t execute(std::span<const float> mpx, float stereoShare, std::span<float> stereo);
    void reset();

    const PilotPll& pilot() const { return pilot_; }

private:
    struct Liquid;
    std::unique_ptr<Liquid> liquid_;
    PilotPll pilot_;
    float differenceGain_;
    float deemphasis_;  // one-pole coefficient
    float blend_ = 0;
    float blendStep_;
    float left_ = 0, right_ = 0;  // de-emphasis state
};
