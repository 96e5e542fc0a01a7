#include "sdr/dsp/decimator.h"

#include <liquid/liquid.h>

#include <algorithm>

namespace {

constexpr std::size_t LANES = 8;  // floats summed side by side: four complex samples

std::size_t designLength(double passHz, double stopHz, double rate, float stopbandDb) {
    return estimate_req_filter_len(static_cast<float>((stopHz - passHz) / rate), stopbandDb);
}

}  // namespace

Decimator::Decimator(unsigned factor, double inputRate, double passHz, double stopHz,
                     float stopbandDb, std::size_t largestBlock, std::size_t leastTaps)
    : factor_(factor),
      inputRate_(inputRate),
      stopbandDb_(stopbandDb),
      // Long enough that the pairs, rounded up to whole lanes, stay within the window.
      taps_(std::max({leastTaps, designLength(passHz, stopHz, inputRate, stopbandDb), LANES})),
      designed_(taps_),
      foldedTaps_(2 * (taps_ + LANES)),
      history_(2 * (taps_ - 1 + largestBlock)),
      reversed_(history_.size()) {
    design(passHz, stopHz);
}

void Decimator::design(double passHz, double stopHz) {
    // Each design at its own length, on the newest samples: a change of design moves the sound
    // by a few samples at most, where the longest design would delay every one.
    length_ = std::clamp(designLength(passHz, stopHz, inputRate_, stopbandDb_), LANES, taps_);
    liquid_firdes_kaiser(static_cast<unsigned>(length_),
                         static_cast<float>((passHz + stopHz) / 2 / inputRate_), stopbandDb_, 0,
                         designed_.data());
    float sum = 0;
    for (std::size_t i = 0; i < length_; ++i) {
        sum += designed_[i];
    }
    // Tap i weighs samples i and length-1-i; an odd design's middle tap, halved, weighs its
    // sample twice. Zero taps fill the last lane.
    std::size_t half = (length_ + 1) / 2;
    pairs_ = (half + LANES / 2 - 1) / (LANES / 2) * (LANES / 2);
    std::fill(foldedTaps_.begin(), foldedTaps_.end(), 0.0f);
    for (std::size_t i = 0; i < half; ++i) {
        float tap = designed_[i] / sum / (2 * i + 1 == length_ ? 2.0f : 1.0f);
        foldedTaps_[2 * i] = foldedTaps_[2 * i + 1] = tap;
    }
}

std::size_t Decimator::execute(std::span<const std::complex<float>> in,
                               std::span<std::complex<float>> out) {
    std::size_t kept = 2 * (taps_ - 1);
    const float* samples = reinterpret_cast<const float*>(in.data());
    std::copy_n(samples, 2 * in.size(), history_.begin() + static_cast<std::ptrdiff_t>(kept));
    std::size_t total = taps_ - 1 + in.size();  // complex samples in history_
    for (std::size_t m = 0; m < total; ++m) {
        reversed_[2 * m] = history_[2 * (total - 1 - m)];
        reversed_[2 * m + 1] = history_[2 * (total - 1 - m) + 1];
    }
    const float* h = foldedTaps_.data();
    std::size_t count = 0;
    std::size_t start = phase_;  // the oldest sample of the next output's window
    for (; start + taps_ <= total; start += factor_) {
        std::size_t oldest = start + taps_ - length_;  // of the current design's samples
        const float* forwards = history_.data() + 2 * oldest;
        const float* backwards = reversed_.data() + 2 * (total - oldest - length_);
        float lanes[LANES] = {};
        for (std::size_t j = 0; j < 2 * pairs_; j += LANES) {
            for (std::size_t k = 0; k < LANES; ++k) {
                lanes[k] += h[j + k] * (forwards[j + k] + backwards[j + k]);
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
