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
    double stopHz = std::min(STOP_HZ, outputRate_ - PASS_HZ);
    if (factor_ % 2 == 0 && factor_ > 2) {
        unsigned first = factor_ / 2;
        double middleRate = inputRate / first;
        stages_.emplace_back(first, inputRate, PASS_HZ, middleRate - stopHz, STOPBAND_DB,
                             largestBlock);
        between_.resize(largestBlock / first + 1);
        stages_.emplace_back(2, middleRate, PASS_HZ, stopHz, STOPBAND_DB, between_.size());
    } else {
        stages_.emplace_back(factor_, inputRate, PASS_HZ, stopHz, STOPBAND_DB, largestBlock);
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
    std::span<std::complex<float>> shifted(shifted_.data(), std::min(in.size(), shifted_.size()));
    shifter_.execute(in.first(shifted.size()), shifted);
    if (stages_.size() == 1) {
        return stages_[0].execute(shifted, out);
    }
    std::size_t middle = stages_[0].execute(shifted, between_);
    return stages_[1].execute(std::span(between_).first(middle), out);
}

void ChannelFilter::reset() {
    for (Decimator& stage : stages_) {
        stage.reset();
    }
    setCarrierOffset(0);
}
