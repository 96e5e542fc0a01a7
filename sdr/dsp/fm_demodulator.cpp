#include "sdr/dsp/fm_demodulator.h"

#include <algorithm>
#include <cmath>

#include "sdr/dsp/broadcast_fm.h"
#include "sound/drift_correction.h"

namespace {

// Stereo fades in between these carrier-to-noise ratios; below, L-R would bring more hiss than
// it is worth.
constexpr double STEREO_FROM_DB = 18;
constexpr double STEREO_FULL_DB = 30;
}  // namespace

FmDemodulator::FmDemodulator(const FmDemodulatorSettings& settings)
    : channel_(settings.inputRate, settings.largestBlock),
      mpxRate_(channel_.outputRate()),
      quality_(mpxRate_),
      discriminator_(mpxRate_),
      stereo_(mpxRate_, settings.deemphasisSeconds, channel_.outputRoom(settings.largestBlock),
              static_cast<float>(1 / discriminator_.responseAt(STEREO_SUBCARRIER_HZ))),
      rdsDemodulator_(mpxRate_, channel_.outputRoom(settings.largestBlock)),
      channelSamples_(channel_.outputRoom(settings.largestBlock)),
      mpx_(channelSamples_.size()),
      bits_(rdsDemodulator_.bitsRoom(mpx_.size())),
      decoded_(StereoDecoder::outputRoom(mpx_.size())),
      gainStep_(static_cast<float>(1 / (stereo_.audioRate() * FADE_SECONDS))),
      outputRatio_(settings.outputRate / stereo_.audioRate()),
      resampler_(outputRatio_, decoded_.size(),
                 outputRatio_ * (1 + DriftCorrection::MAX_CORRECTION)),
      output_(resampler_.outputRoom(decoded_.size())) {}

void FmDemodulator::setOutputRateFactor(double factor) {
    factor = std::clamp(factor, 1 - DriftCorrection::MAX_CORRECTION,
                        1 + DriftCorrection::MAX_CORRECTION);
    resampler_.setRatio(outputRatio_ * factor);
}

float FmDemodulator::stereoShare() const {
    if (!stereo_.pilot().locked()) {
        return 0;
    }
    double share = (cnrDb() - STEREO_FROM_DB) / (STEREO_FULL_DB - STEREO_FROM_DB);
    return static_cast<float>(std::clamp(share, 0.0, 1.0));
}

std::span<const float> FmDemodulator::execute(std::span<const std::complex<float>> iq) {
    std::size_t count = channel_.execute(iq, channelSamples_);
    std::span<const std::complex<float>> channel(channelSamples_.data(), count);
    quality_.execute(channel);
    std::span<float> mpx(mpx_.data(), count);
    discriminator_.execute(channel, mpx);

    std::size_t frames = stereo_.execute(mpx, stereoShare(), decoded_);
    std::size_t bits = rdsDemodulator_.execute(mpx, bits_);
    rdsDecoder_.execute(std::span(bits_).first(bits));

    // Fade towards full sound on a station and towards silence without one.
    float target = station() ? 1.0f : 0.0f;
    for (std::size_t i = 0; i < frames; ++i) {
        gain_ = gain_ < target ? std::min(target, gain_ + gainStep_)
                               : std::max(target, gain_ - gainStep_);
        decoded_[i] *= gain_;
    }
    std::size_t produced = resampler_.execute(std::span(decoded_).first(frames), output_);
    return std::span<const float>(reinterpret_cast<const float*>(output_.data()), 2 * produced);
}

void FmDemodulator::reset() {
    channel_.reset();
    quality_.reset();
    discriminator_.reset();
    stereo_.reset();
    rdsDemodulator_.reset();
    rdsDecoder_.reset();
    resampler_.reset();
    gain_ = 0;
}
