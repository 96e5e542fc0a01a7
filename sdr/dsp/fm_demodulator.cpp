#include "sdr/dsp/fm_demodulator.h"

#include <algorithm>
#include <cmath>

#include "sdr/dsp/broadcast_fm.h"
#include "sound/drift_correction.h"

namespace {

// Stereo fades in between these carrier-to-noise ratios; below, L-R would bring more hiss than
// it is worth. The indicator shows stereo from STEREO_FROM_DB, let go of a little below it.
constexpr double STEREO_FROM_DB = 18;
constexpr double STEREO_FULL_DB = 30;
constexpr double STEREO_HYSTERESIS_DB = 2;
// The sound fades down between these ratios rather than being cut: a fading station gets quieter
// before it goes, and noise never plays at full level.
constexpr double SOFT_MUTE_SILENT_DB = SignalQuality::STATION_OFF_DB;
constexpr double SOFT_MUTE_FULL_DB = 7;
// The channel narrows while a neighbour is this much stronger than the station, and widens
// fully while the stronger neighbour is weaker than STANDARD_FROM_DB; each change back needs
// the neighbour WIDTH_HYSTERESIS_DB past its threshold.
constexpr double NARROW_FROM_DB = 5;
constexpr double STANDARD_FROM_DB = -12;
constexpr double WIDTH_HYSTERESIS_DB = 2;
// The channel over which the carrier-to-noise ratio is given.
constexpr double CHANNEL_HZ = 200e3;

float shareBetween(double db, double from, double full) {
    return static_cast<float>(std::clamp((db - from) / (full - from), 0.0, 1.0));
}

}  // namespace

FmDemodulator::FmDemodulator(const FmDemodulatorSettings& settings)
    : spectrum_(settings.inputRate),
      channel_(settings.inputRate, settings.largestBlock),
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

void FmDemodulator::followCarrier() {
    // Once per measured window: the carrier's offset as averaged so far, so that the first
    // windows pull a station in and later ones only hold it.
    if (quality_.windows() == followedWindows_) {
        return;
    }
    followedWindows_ = quality_.windows();
    if (quality_.station()) {
        channel_.setCarrierOffset(quality_.offsetHz());
    }
    cnrDb_ = SignalQuality::ratioDb(quality_.carrierPower(),
                                    spectrum_.noiseDensity() * CHANNEL_HZ);
    judgeNeighbours();
}

void FmDemodulator::judgeNeighbours() {
    if (!spectrum_.measured()) {
        return;
    }
    using Width = ChannelFilter::Width;
    Width now = channel_.width();
    double neighbourDb = spectrum_.neighbourDb(channel_.stationHz());
    if (neighbourDb >= NARROW_FROM_DB - (now == Width::Narrow ? WIDTH_HYSTERESIS_DB : 0)) {
        channel_.setWidth(Width::Narrow);
    } else if (neighbourDb >= STANDARD_FROM_DB - (now != Width::Wide ? WIDTH_HYSTERESIS_DB : 0)) {
        channel_.setWidth(Width::Standard);
    } else {
        channel_.setWidth(Width::Wide);
    }
}

void FmDemodulator::judgeStereo() {
    double cnr = cnrDb();
    bool locked = station() && stereo_.pilot().locked();
    stereoShown_ = locked && cnr >= STEREO_FROM_DB - (stereoShown_ ? STEREO_HYSTERESIS_DB : 0);
}

float FmDemodulator::stereoShare() const {
    if (forcedMono_) {
        return 0.0f;
    }
    return stereoShown_ ? shareBetween(cnrDb(), STEREO_FROM_DB, STEREO_FULL_DB) : 0.0f;
}

std::span<const float> FmDemodulator::execute(std::span<const std::complex<float>> iq) {
    spectrum_.execute(iq);
    std::size_t count = channel_.execute(iq, channelSamples_);
    std::span<const std::complex<float>> channel(channelSamples_.data(), count);
    quality_.execute(channel, channel_.carrierOffset());
    followCarrier();
    std::span<float> mpx(mpx_.data(), count);
    discriminator_.execute(channel, mpx);
    judgeStereo();

    std::size_t frames = stereo_.execute(mpx, stereoShare(), decoded_);
    std::size_t bits = rdsDemodulator_.execute(mpx, bits_);
    rdsDecoder_.execute(std::span(bits_).first(bits));

    // Fade towards full sound on a station and towards silence without one.
    float target = station() ? shareBetween(cnrDb(), SOFT_MUTE_SILENT_DB, SOFT_MUTE_FULL_DB) : 0.0f;
    for (std::size_t i = 0; i < frames; ++i) {
        gain_ = gain_ < target ? std::min(target, gain_ + gainStep_)
                               : std::max(target, gain_ - gainStep_);
        decoded_[i] *= gain_;
    }
    std::size_t produced = resampler_.execute(std::span(decoded_).first(frames), output_);
    return std::span<const float>(reinterpret_cast<const float*>(output_.data()), 2 * produced);
}

void FmDemodulator::reset() {
    spectrum_.reset();
    channel_.reset();
    quality_.reset();
    discriminator_.reset();
    stereo_.reset();
    rdsDemodulator_.reset();
    rdsDecoder_.reset();
    resampler_.reset();
    gain_ = 0;
    followedWindows_ = 0;
    cnrDb_ = -100;
    stereoShown_ = false;
}
