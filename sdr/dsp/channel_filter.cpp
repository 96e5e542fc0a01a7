#include "sdr/dsp/channel_filter.h"

#include <algorithm>
#include <cmath>

#include "sdr/dsp/broadcast_fm.h"

namespace {

constexpr double TARGET_RATE = 400e3;
constexpr float STOPBAND_DB = 60;

}  // namespace

ChannelFilter::ChannelFilter(double inputRate, std::size_t largestBlock)
    : factor_(std::max(1u, static_cast<unsigned>(std::lround(inputRate / TARGET_RATE)))),
      outputRate_(inputRate / factor_),
      inputRate_(inputRate),
      shifter_(inputRate),
      shifted_(largestBlock) {
    setCarrierOffset(0);
    // The decimating stages only keep anything that would fold onto the channel or its edges out
    // of it, which takes few taps; the sharp edge is cut once, at the lowest rate.
    double stopHz = std::min(STOP_HZ, outputRate_ - PASS_HZ);
    std::vector<unsigned> factors;
    if (factor_ % 2 == 0 && factor_ > 2) {
        factors = {factor_ / 2, 2};
    } else if (factor_ > 1) {
        factors = {factor_};
    }
    double rate = inputRate;
    std::size_t block = largestBlock;
    for (unsigned factor : factors) {
        stages_.emplace_back(factor, rate, stopHz, rate / factor - stopHz, STOPBAND_DB, block);
        rate /= factor;
        block = block / factor + 1;
        buffers_.emplace_back(block);
    }
    // As long as the narrow design needs, so that either can take the other's place.
    Decimator narrowest(1, rate, NARROW_PASS_HZ, NARROW_STOP_HZ, STOPBAND_DB, 0);
    stages_.emplace_back(1, rate, PASS_HZ, stopHz, STOPBAND_DB, block, narrowest.taps());
}

void ChannelFilter::setNarrow(bool narrow) {
    if (narrow != narrow_) {
        narrow_ = narrow;
        double stopHz = std::min(STOP_HZ, outputRate_ - PASS_HZ);
        stages_.back().design(narrow ? NARROW_PASS_HZ : PASS_HZ, narrow ? NARROW_STOP_HZ : stopHz);
    }
}

std::size_t ChannelFilter::outputRoom(std::size_t inputCount) const {
    return inputCount / factor_ + 2;
}

void ChannelFilter::setCarrierOffset(double hz) {
    carrierOffsetHz_ = hz;
    shifter_.setShift(inputRate_ / 4 + hz);
}

std::size_t ChannelFilter::execute(std::span<const std::complex<float>> in,
                                   std::span<std::complex<float>> out) {
    std::span<std::complex<float>> samples(shifted_.data(), std::min(in.size(), shifted_.size()));
    shifter_.execute(in.first(samples.size()), samples);
    for (std::size_t i = 0; i + 1 < stages_.size(); ++i) {
        samples = std::span(buffers_[i]).first(stages_[i].execute(samples, buffers_[i]));
    }
    return stages_.back().execute(samples, out);
}

void ChannelFilter::reset() {
    for (Decimator& stage : stages_) {
        stage.reset();
    }
    setCarrierOffset(0);
    setNarrow(false);
}
