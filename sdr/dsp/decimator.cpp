#include "sdr/dsp/decimator.h"

#include <liquid/liquid.h>

#include <algorithm>

namespace {
constexpr std::size_t LANES = 16;  // floats summed side by side: eight complex samples
}

Decimator::Decimator(unsigned factor, double inputRate, double passHz, double stopHz,
                     float stopbandDb, std::size_t largestBlock, std::size_t leastTaps)
    : factor_(factor), inputRate_(inputRate), stopbandDb_(stopbandDb) {
    float transition = static_cast<float>((stopHz - passHz) / inputRate);
    length_ = std::max<std::size_t>(leastTaps, estimate_req_filter_len(transition, stopbandDb));
    // Padded to whole lanes with zero taps.
    taps_ = (length_ + LANES / 2 - 1) / (LANES / 2) * (LANES / 2);
    designed_.resize(length_);
    interleavedTaps_.assign(2 * taps_, 0.0f);
    design(passHz, stopHz);
    history_.assign(2 * (taps_ - 1 + largestBlock), 0.0f);
}

void Decimator::design(double passHz, double stopHz) {
    // Each design at its own length, on the newest samples: a change of design moves the sound
    // by a few samples at most, where the longest design would delay every one.
    float transition = static_cast<float>((stopHz - passHz) / inputRate_);
    std::size_t length = std::min<std::size_t>(length_, estimate_req_filter_len(transition, stopbandDb_));
    std::fill(designed_.begin(), designed_.end(), 0.0f);
    liquid_firdes_kaiser(static_cast<unsigned>(length),
                         static_cast<float>((passHz + stopHz) / 2 / inputRate_), stopbandDb_, 0,
                         designed_.data());
    float sum = 0;
    for (float tap : designed_) {
        sum += tap;
    }
    // Only the lanes the design fills are summed.
    active_ = (length + LANES / 2 - 1) / (LANES / 2) * (LANES / 2);
    for (std::size_t i = 0; i < length_; ++i) {
        interleavedTaps_[2 * (taps_ - 1 - i)] = designed_[i] / sum;
        interleavedTaps_[2 * (taps_ - 1 - i) + 1] = designed_[i] / sum;
    }
}

std::size_t Decimator::execute(std::span<const std::complex<float>> in,
                               std::span<std::complex<float>> out) {
    std::size_t kept = 2 * (taps_ - 1);
    const float* samples = reinterpret_cast<const float*>(in.data());
    std::copy_n(samples, 2 * in.size(), history_.begin() + static_cast<std::ptrdiff_t>(kept));
    std::size_t total = taps_ - 1 + in.size();  // complex samples in history_
    const float* h = interleavedTaps_.data() + 2 * (taps_ - active_);
    std::size_t count = 0;
    std::size_t start = phase_;  // the oldest sample of the next output's window
    for (; start + taps_ <= total; start += factor_) {
        const float* x = history_.data() + 2 * (start + taps_ - active_);
        float lanes[LANES] = {};
        for (std::size_t j = 0; j < 2 * active_; j += LANES) {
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
