#include "sdr/dsp/channel_filter.h"

#include <liquid/liquid.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "sdr/dsp/broadcast_fm.h"

namespace {
constexpr float STOPBAND_DB = 60;
}

struct ChannelFilter::Liquid {
    nco_crcf mixer;
    msresamp_crcf resampler;
    double rate;
    std::vector<std::complex<float>> mixed;
};

ChannelFilter::ChannelFilter(double inputRate, double offsetHz, std::size_t largestBlock)
    : liquid_(
          new Liquid{nco_crcf_create(LIQUID_NCO),
                     msresamp_crcf_create(static_cast<float>(MPX_RATE / inputRate), STOPBAND_DB),
                     MPX_RATE / inputRate, std::vector<std::complex<float>>(largestBlock)}) {
    nco_crcf_set_frequency(liquid_->mixer,
                           static_cast<float>(2 * std::numbers::pi * offsetHz / inputRate));
}

ChannelFilter::~ChannelFilter() {
    nco_crcf_destroy(liquid_->mixer);
    msresamp_crcf_destroy(liquid_->resampler);
}

std::size_t ChannelFilter::outputRoom(std::size_t inputCount) const {
    return static_cast<std::size_t>(std::ceil(static_cast<double>(inputCount) * liquid_->rate)) +
           16;
}

std::size_t ChannelFilter::execute(std::span<const std::complex<float>> in,
                                   std::span<std::complex<float>> out) {
    std::size_t n = std::min(in.size(), liquid_->mixed.size());
    nco_crcf_mix_block_down(liquid_->mixer, const_cast<std::complex<float>*>(in.data()),
                            liquid_->mixed.data(), static_cast<unsigned>(n));
    unsigned written = 0;
    msresamp_crcf_execute(liquid_->resampler, liquid_->mixed.data(), static_cast<unsigned>(n),
                          out.data(), &written);
    return written;
}

void ChannelFilter::reset() {
    msresamp_crcf_reset(liquid_->resampler);
}
