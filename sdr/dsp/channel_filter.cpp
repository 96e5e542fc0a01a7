#include "sdr/dsp/channel_filter.h"

#include <algorithm>
#include <cmath>

#include "sdr/dsp/broadcast_fm.h"

namespace {

constexpr double TARGET_RATE = 400e3;
constexpr double PASS_HZ = 120e3;
constexpr double NEIGHBOUR_HZ = 200e3;
constexpr float STOPBAND_DB = 55;

}  // namespace

ChannelFilter::ChannelFilter(double inputRate, std::size_t largestBlock)
    : factor_(std::max(1u, static_cast<unsigned>(std::lround(inputRate / TARGET_RATE)))),
      outputRate_(inputRate / factor_),
      turned_(largestBlock) {
    // Stop where neighbours begin, or lower when the output rate would fold more into the channel.
    double stopHz = std::min(NEIGHBOUR_HZ, outputRate_ - PASS_HZ);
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

std::size_t ChannelFilter::execute(std::span<const std::complex<float>> in,
                                   std::span<std::complex<float>> out) {
    // Times e^(-j pi n / 2): 1, -j, -1, j.
    std::size_t n = std::min(in.size(), turned_.size());
    for (std::size_t i = 0; i < n; ++i) {
        std::complex<float> x = in[i];
        switch ((quarterTurns_ + i) & 3) {
            case 0:
                turned_[i] = x;
                break;
            case 1:
                turned_[i] = {x.imag(), -x.real()};
                break;
            case 2:
                turned_[i] = -x;
                break;
            default:
                turned_[i] = {-x.imag(), x.real()};
                break;
        }
    }
    quarterTurns_ = static_cast<unsigned>((quarterTurns_ + n) & 3);
    std::span<const std::complex<float>> turned(turned_.data(), n);
    if (stages_.size() == 1) {
        return stages_[0].execute(turned, out);
    }
    std::size_t middle = stages_[0].execute(turned, between_);
    return stages_[1].execute(std::span(between_).first(middle), out);
}

void ChannelFilter::reset() {
    for (Decimator& stage : stages_) {
        stage.reset();
    }
}
