#include "sdr/dsp/fm_demodulator.h"

#include <liquid/liquid.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "sdr/dsp/broadcast_fm.h"

namespace {

// Stereo fades in between these carrier-to-noise ratios; below, L-R would bring more hiss than
// it is worth.
constexpr double STEREO_FROM_DB = 18;
constexpr double STEREO_FULL_DB = 30;

}  // namespace

struct FmDemodulator::Resamplers {
    resamp_rrrf left, right;
    ~Resamplers() {
        resamp_rrrf_destroy(left);
        resamp_rrrf_destroy(right);
    }
};

FmDemodulator::FmDemodulator(const FmDemodulatorSettings& settings)
    : settings_(settings),
      channel_(settings.inputRate, settings.offsetHz, settings.largestBlock),
      quality_(MPX_RATE),
      mpxChunk_(std::lcm(StereoDecoder::decimation(), RdsDemodulator(MPX_RATE, 1).decimation())),
      discriminator_(MPX_RATE),
      stereo_(settings.deemphasisSeconds, channel_.outputRoom(settings.largestBlock) + mpxChunk_,
              static_cast<float>(1 / discriminator_.responseAt(STEREO_SUBCARRIER_HZ))),
      rdsDemodulator_(MPX_RATE, channel_.outputRoom(settings.largestBlock) + mpxChunk_),
      gainStep_(static_cast<float>(1 / (DECODER_AUDIO_RATE * FADE_SECONDS))) {
    std::size_t mpxRoom = channel_.outputRoom(settings.largestBlock) + mpxChunk_;
    channelSamples_.resize(mpxRoom);
    mpx_.resize(mpxRoom);
    bits_.resize(rdsDemodulator_.bitsRoom(mpxRoom));
    decoded_.resize(StereoDecoder::outputRoom(mpxRoom) + 2);
    if (settings.outputRate != DECODER_AUDIO_RATE) {
        float rate = static_cast<float>(settings.outputRate / DECODER_AUDIO_RATE);
        resamplers_.reset(new Resamplers{resamp_rrrf_create(rate, 12, 0.45f, 70, 32),
                                         resamp_rrrf_create(rate, 12, 0.45f, 70, 32)});
        std::size_t frames = decoded_.size() / 2;
        std::size_t room = static_cast<std::size_t>(std::ceil(frames * rate)) + 8;
        resampledLeft_.resize(room);
        resampledRight_.resize(room);
        output_.resize(2 * room);
    } else {
        output_.resize(decoded_.size());
    }
}

FmDemodulator::~FmDemodulator() = default;

float FmDemodulator::stereoShare() const {
    if (!stereo_.pilot().locked()) {
        return 0;
    }
    double share = (cnrDb() - STEREO_FROM_DB) / (STEREO_FULL_DB - STEREO_FROM_DB);
    return static_cast<float>(std::clamp(share, 0.0, 1.0));
}

std::span<const float> FmDemodulator::execute(std::span<const std::complex<float>> iq) {
    std::size_t channelCount = channel_.execute(iq, channelSamples_);
    std::span<const std::complex<float>> channel(channelSamples_.data(), channelCount);
    quality_.execute(channel);
    discriminator_.execute(channel, std::span(mpx_).subspan(mpxCarried_, channelCount));

    std::size_t available = mpxCarried_ + channelCount;
    std::size_t usable = available / mpxChunk_ * mpxChunk_;
    std::span<const float> mpx(mpx_.data(), usable);
    std::size_t frames = stereo_.execute(mpx, stereoShare(), decoded_);
    std::size_t bits = rdsDemodulator_.execute(mpx, bits_);
    rdsDecoder_.execute(std::span(bits_).first(bits));
    std::copy(mpx_.begin() + static_cast<std::ptrdiff_t>(usable),
              mpx_.begin() + static_cast<std::ptrdiff_t>(available), mpx_.begin());
    mpxCarried_ = available - usable;

    // Fade towards full sound on a station and towards silence without one.
    float target = station() ? 1.0f : 0.0f;
    for (std::size_t i = 0; i < frames; ++i) {
        gain_ = gain_ < target ? std::min(target, gain_ + gainStep_)
                               : std::max(target, gain_ - gainStep_);
        decoded_[2 * i] *= gain_;
        decoded_[2 * i + 1] *= gain_;
    }

    if (!resamplers_) {
        return std::span<const float>(decoded_.data(), 2 * frames);
    }
    unsigned left = 0, right = 0;
    std::size_t produced = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        unsigned n = 0;
        resamp_rrrf_execute(resamplers_->left, decoded_[2 * i], &resampledLeft_[left], &n);
        left += n;
        resamp_rrrf_execute(resamplers_->right, decoded_[2 * i + 1], &resampledRight_[right], &n);
        right += n;
    }
    produced = std::min(left, right);
    for (std::size_t i = 0; i < produced; ++i) {
        output_[2 * i] = resampledLeft_[i];
        output_[2 * i + 1] = resampledRight_[i];
    }
    return std::span<const float>(output_.data(), 2 * produced);
}

void FmDemodulator::reset() {
    channel_.reset();
    quality_.reset();
    discriminator_.reset();
    stereo_.reset();
    rdsDemodulator_.reset();
    rdsDecoder_.reset();
    mpxCarried_ = 0;
    gain_ = 0;
}
