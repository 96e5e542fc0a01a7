#include "sdr/dsp/stereo_decoder.h"

#include <liquid/liquid.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "sdr/dsp/broadcast_fm.h"

namespace {

constexpr unsigned DECIMATION = static_cast<unsigned>(MPX_RATE / DECODER_AUDIO_RATE);
static_assert(DECIMATION * DECODER_AUDIO_RATE == MPX_RATE);
// Flat to 15 kHz, at least 70 dB down from the pilot at 19 kHz up.
constexpr double PASS_EDGE_HZ = AUDIO_BANDWIDTH_HZ;
constexpr double STOP_EDGE_HZ = PILOT_HZ;
constexpr float STOPBAND_DB = 70;
constexpr double BLEND_SECONDS = 0.05;

std::vector<float> audioLowPass() {
    float transition = static_cast<float>((STOP_EDGE_HZ - PASS_EDGE_HZ) / MPX_RATE);
    unsigned length = estimate_req_filter_len(transition, STOPBAND_DB) | 1;
    std::vector<float> taps(length);
    liquid_firdes_kaiser(length, static_cast<float>((PASS_EDGE_HZ + STOP_EDGE_HZ) / 2 / MPX_RATE),
                         STOPBAND_DB, 0, taps.data());
    // Unity gain at 0 Hz.
    float sum = 0;
    for (float tap : taps) {
        sum += tap;
    }
    for (float& tap : taps) {
        tap /= sum;
    }
    return taps;
}

}  // namespace

struct StereoDecoder::Liquid {
    firdecim_rrrf sum;
    firdecim_rrrf difference;
    std::vector<float> subcarrier, product, sumOut, differenceOut;
};

StereoDecoder::StereoDecoder(double deemphasisSeconds, std::size_t largestBlock,
                             float differenceGain)
    : pilot_(MPX_RATE),
      differenceGain_(differenceGain),
      deemphasis_(static_cast<float>(1 - std::exp(-1 / (DECODER_AUDIO_RATE * deemphasisSeconds)))),
      blendStep_(static_cast<float>(1 / (DECODER_AUDIO_RATE * BLEND_SECONDS))) {
    std::vector<float> taps = audioLowPass();
    unsigned length = static_cast<unsigned>(taps.size());
    std::size_t frames = largestBlock / DECIMATION + 1;
    liquid_.reset(new Liquid{firdecim_rrrf_create(DECIMATION, taps.data(), length),
                             firdecim_rrrf_create(DECIMATION, taps.data(), length),
                             std::vector<float>(largestBlock), std::vector<float>(largestBlock),
                             std::vector<float>(frames), std::vector<float>(frames)});
}

StereoDecoder::~StereoDecoder() {
    firdecim_rrrf_destroy(liquid_->sum);
    firdecim_rrrf_destroy(liquid_->difference);
}

unsigned StereoDecoder::decimation() {
    return DECIMATION;
}

std::size_t StereoDecoder::outputRoom(std::size_t mpxCount) {
    return mpxCount / DECIMATION * 2;
}

std::size_t StereoDecoder::execute(std::span<const float> mpx, float stereoShare,
                                   std::span<float> stereo) {
    Liquid& l = *liquid_;
    std::size_t n = std::min(mpx.size(), l.subcarrier.size()) / DECIMATION * DECIMATION;
    pilot_.execute(mpx.first(n), std::span(l.subcarrier).first(n));
    for (std::size_t i = 0; i < n; ++i) {
        l.product[i] = mpx[i] * l.subcarrier[i] * differenceGain_;
    }
    unsigned frames = static_cast<unsigned>(n / DECIMATION);
    firdecim_rrrf_execute_block(l.sum, const_cast<float*>(mpx.data()), frames, l.sumOut.data());
    firdecim_rrrf_execute_block(l.difference, l.product.data(), frames, l.differenceOut.data());

    for (unsigned i = 0; i < frames; ++i) {
        if (blend_ < stereoShare) {
            blend_ = std::min(stereoShare, blend_ + blendStep_);
        } else if (blend_ > stereoShare) {
            blend_ = std::max(stereoShare, blend_ - blendStep_);
        }
        float sum = l.sumOut[i], difference = blend_ * l.differenceOut[i];
        left_ += deemphasis_ * (sum + difference - left_);
        right_ += deemphasis_ * (sum - difference - right_);
        stereo[2 * i] = left_;
        stereo[2 * i + 1] = right_;
    }
    return frames;
}

void StereoDecoder::reset() {
    firdecim_rrrf_reset(liquid_->sum);
    firdecim_rrrf_reset(liquid_->difference);
    pilot_.reset();
    blend_ = 0;
    left_ = right_ = 0;
}
