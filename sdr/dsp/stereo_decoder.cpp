/*
 * Turns multiplex samples into left and right audio in two passes. The first mixes L-R down with
 * the pilot's subcarrier, pairs it with the sum and decimates by 4, then 2, before the sharp audio
 * filter. The second walks the surviving frames, gliding the blend, matrixing and de-emphasising.
 * Filters, pilot loop and blend carry over between calls, so blocks must arrive in order, with
 * reset() at a break.
 */
#include "sdr/dsp/stereo_decoder.h"

#include <algorithm>

#include "sdr/dsp/broadcast_fm.h"

namespace {

constexpr unsigned COARSE = 4, FINE = 2;
static_assert(COARSE * FINE == StereoDecoder::DECIMATION);
constexpr float STOPBAND_DB = 70;
constexpr double BLEND_SECONDS = 0.05;

}  // namespace

// Each stop edge is the lowest frequency that would fold into the audio. At an mpxRate of 384 kHz
// coarse_ puts out 96 kHz and stops at 79.5 kHz, which folds to 16.5 kHz. For fine_ the stop edge
// lies above the pass edge only while audioRate_ exceeds 33 kHz.
StereoDecoder::StereoDecoder(double mpxRate, double deemphasisSeconds, std::size_t largestBlock,
                             float differenceGain)
    : audioRate_(mpxRate / DECIMATION),
      pilot_(mpxRate),
      // The decimating stages only keep what would fold below AUDIO_STOP_HZ out of it, which
      // takes few taps.
      coarse_(COARSE, mpxRate, AUDIO_STOP_HZ, mpxRate / COARSE - AUDIO_STOP_HZ, STOPBAND_DB,
              largestBlock),
      fine_(FINE, mpxRate / COARSE, AUDIO_STOP_HZ, audioRate_ - AUDIO_STOP_HZ, STOPBAND_DB,
            largestBlock / COARSE + 1),
      audioBand_(1, audioRate_, AUDIO_BANDWIDTH_HZ, AUDIO_STOP_HZ, STOPBAND_DB,
                 outputRoom(largestBlock)),
      subcarrier_(largestBlock),
      sumAndDifference_(largestBlock),
      between_(largestBlock / COARSE + 1),
      decimated_(outputRoom(largestBlock)),
      differenceGain_(differenceGain),
      deemphasis_(audioRate_, deemphasisSeconds),
      blendStep_(static_cast<float>(1 / (audioRate_ * BLEND_SECONDS))) {}

void StereoDecoder::setDeemphasis(double seconds) { deemphasis_.setSeconds(seconds); }

std::size_t StereoDecoder::execute(std::span<const float> mpx, float stereoShare,
                                   std::span<std::complex<float>> stereo) {
    // Samples beyond largestBlock are dropped, as the buffers end there.
    std::size_t n = std::min(mpx.size(), subcarrier_.size());
    pilot_.execute(mpx.first(n), std::span(subcarrier_).first(n));
    for (std::size_t i = 0; i < n; ++i) {
        // The product also holds an image around 76 kHz, which the low-passes remove.
        sumAndDifference_[i] = {mpx[i], mpx[i] * subcarrier_[i] * differenceGain_};
    }
    std::size_t middle = coarse_.execute(std::span(sumAndDifference_).first(n), between_);
    std::size_t decimated = fine_.execute(std::span(between_).first(middle), decimated_);
    std::size_t frames = audioBand_.execute(std::span(decimated_).first(decimated), stereo);

    for (std::size_t i = 0; i < frames; ++i) {
        // One blendStep_ per frame: at 48 kHz that is 1/2400, so 0 to 1 takes 2400 frames. The
        // clamps make the blend land on the share instead of swinging around it.
        if (blend_ < stereoShare) {
            blend_ = std::min(stereoShare, blend_ + blendStep_);
        } else if (blend_ > stereoShare) {
            blend_ = std::max(stereoShare, blend_ - blendStep_);
        }
        float sum = stereo[i].real(), difference = blend_ * stereo[i].imag();
        stereo[i] = deemphasis_({sum + difference, sum - difference});
    }
    return frames;
}

void StereoDecoder::reset() {
    coarse_.reset();
    fine_.reset();
    audioBand_.reset();
    pilot_.reset();
    blend_ = 0;
    deemphasis_.reset();
}
