#include "sdr/dsp/channel_filter.h"

#include <algorithm>
#include <cmath>

#include "sdr/dsp/broadcast_fm.h"

namespace {

constexpr double TARGET_RATE = 400e3;
constexpr float STOPBAND_DB = 60;

struct Band {
    double passHz, stopHz;
};

// At a low output rate the stop edge comes in so that nothing folds into the pass band.
Band bandOf(ChannelFilter::Width width, double outputRate) {
    auto within = [outputRate](double passHz, double stopHz) {
        return Band{passHz, std::min(stopHz, outputRate - passHz)};
    };
    switch (width) {
    case ChannelFilter::Width::Narrow:
        return within(ChannelFilter::NARROW_PASS_HZ, ChannelFilter::NARROW_STOP_HZ);
    case ChannelFilter::Width::Wide:
        return within(ChannelFilter::WIDE_PASS_HZ, ChannelFilter::WIDE_STOP_HZ);
    case ChannelFilter::Width::Standard:
        break;
    }
    return within(ChannelFilter::PASS_HZ, ChannelFilter::STOP_HZ);
}

}  // namespace

ChannelFilter::ChannelFilter(double inputRate, std::size_t largestBlock)
    : factor_(std::max(1u, static_cast<unsigned>(std::lround(inputRate / TARGET_RATE)))),
      outputRate_(inputRate / factor_),
      inputRate_(inputRate),
      shifter_(inputRate),
      shifted_(largestBlock) {
    setCarrierOffset(0);
    // The decimating stages only keep anything that would fold onto the widest channel or its
    // edges out of it, which takes few taps; the sharp edge is cut once, at the lowest rate.
    double stopHz = bandOf(Width::Wide, outputRate_).stopHz;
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
    // As long as the longest of the three designs needs, so that any can take another's place.
    std::size_t longest = 0;
    for (Width width : {Width::Narrow, Width::Standard, Width::Wide}) {
        Band band = bandOf(width, outputRate_);
        longest = std::max(longest,
                           Decimator(1, rate, band.passHz, band.stopHz, STOPBAND_DB, 0).taps());
    }
    Band standard = bandOf(Width::Standard, outputRate_);
    stages_.emplace_back(1, rate, standard.passHz, standard.stopHz, STOPBAND_DB, block, longest);
}

void ChannelFilter::setWidth(Width width) {
    if (width != width_) {
        width_ = width;
        Band band = bandOf(width, outputRate_);
        stages_.back().design(band.passHz, band.stopHz);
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
    setWidth(Width::Standard);
}
