#include "sdr/dsp/decimator.h"

#include <liquid/liquid.h>

#include <algorithm>

namespace {
constexpr std::size_t LANES = 16;  // floats summed side by side: eight complex samples
}

Decimator::Decimator(unsigned factor, double inputRate, double passHz, double stopHz,
                     float stopbandDb, std::size_t largestBlock)
    : factor_(factor) {
    float transition = static_cast<float>((stopHz - passHz) / inputRate);
    std::size_t length = estimate_req_filter_len(transition, stopbandDb);
    // Padded to whole lanes with zero taps.
    taps_ = (length + LANES / 2 - 1) / (LANES / 2) * (LANES / 2);
    std::vector<float> taps(length);
    liquid_firdes_kaiser(static_cast<unsigned>(length),
                         static_cast<float>((passHz + stopHz) / 2 / inputRate), stopbandDb, 0,
                         taps.data());
    float sum = 0;
    for (float tap : taps) {
        sum += tap;
    }
    interleavedTaps_.assign(2 * taps_, 0.0f);
    for (std::size_t i = 0; i < length; ++i) {
        interleavedTaps_[2 * (taps_ - 1 - i)] = taps[i] / sum;
        interleavedTaps_[2 * (taps_ - 1 - i) + 1] = taps[i] / sum;
    }
    history_.assign(2 * (taps_ - 1 + largestBlock), 0.0f);
}

std::size_t Decimator::execute(std::span<const std::complex<float>> in,
                               std::span<std::complex<float>> out) {
    std::size_t kept = 2 * (taps_ - 1);
    const float* samples = reinterpret_cast<const float*>(in.data());
    std::copy_n(samples, 2 * in.size(), history_.begin() + static_cast<std::ptrdiff_t>(kept));
    std::size_t total = taps_ - 1 + in.size();  // complex samples in history_
    const float* h = interleavedTaps_.data();
    std::size_t count = 0;
    std::size_t start = phase_;  // the oldest sample of the next output's window
    for (; start + taps_ <= total; start += factor_) {
        const float* x = history_.data() + 2 * start;
        float lanes[LANES] = {};
        for (std::size_t j = 0; j < 2 * taps_; j += LANES) {
            for (std::size_t k = 0; k < LANES; ++k) {
                lanes[k] += h[j + k] * x[j + k];
            }
        }
        float re = 0, im = 0;
        for (std::size_t k = 0; k < LANES; k += 2) {
            re += lanes[k];
            im += lanes[k + 1];
        }
        out[count++] = {re, im};
    }
    phase_ = start - (total - (taps_ - 1));
    std::copy(history_.begin() + static_cast<std::ptrdiff_t>(2 * (total - (taps_ - 1))),
              history_.begin() + static_cast<std::ptrdiff_t>(2 * total), history_.begin());
    return count;
}

void Decimator::reset() {
    std::fill(history_.begin(), history_.end(), 0.0f);
    phase_ = 0;
}
