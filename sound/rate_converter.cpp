/*
 * Wraps a libsamplerate stream whose filter state carries over from call to call, so consecutive
 * pieces join without a seam.
 */
#include "sound/rate_converter.h"

namespace {

constexpr int CHANNELS = 2;

}  // namespace

RateConverter::RateConverter(unsigned from, unsigned to) : ratio_(static_cast<double>(to) / from) {
    int error = 0;
    state_ = src_new(SRC_SINC_FASTEST, CHANNELS, &error);
}

RateConverter::~RateConverter() {
    src_delete(state_);
}

std::span<const float> RateConverter::convert(std::span<const float> samples) {
    long frames = static_cast<long>(samples.size() / CHANNELS);
    // Room for the scaled length plus 64 spare frames, as the count varies from call to call: 4096
    // frames from 24000 to 48000 get 8256.
    out_.resize(static_cast<std::size_t>(frames * ratio_ + 64) * CHANNELS);
    SRC_DATA data{};
    data.data_in = samples.data();
    data.input_frames = frames;
    data.data_out = out_.data();
    data.output_frames = static_cast<long>(out_.size() / CHANNELS);
    data.src_ratio = ratio_;
    if (!state_ || src_process(state_, &data) != 0) {
        return {};
    }
    return std::span<const float>(out_).first(static_cast<std::size_t>(data.output_frames_gen) *
                                              CHANNELS);
}
