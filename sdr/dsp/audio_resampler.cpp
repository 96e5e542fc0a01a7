#include "sdr/dsp/audio_resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr std::size_t LANES = 8;  // floats summed side by side: four frames
static_assert(2 * AudioResampler::TAPS % LANES == 0);

// Kaiser's window parameter for about 80 dB of stopband.
constexpr double KAISER_BETA = 7.9;

// The modified Bessel function of the first kind, order 0, by its power series.
double besselI0(double x) {
    double sum = 1, term = 1, half = x / 2;
    for (int k = 1; term > 1e-12 * sum; ++k) {
        term *= (half / k) * (half / k);
        sum += term;
    }
    return sum;
}

}  // namespace

AudioResampler::AudioResampler(double ratio, std::size_t largestBlock, double largestRatio)
    : largestRatio_(largestRatio),
      step_(1 / ratio),
      table_((PHASES + 1) * TAPS),
      history_(TAPS - 1 + largestBlock) {
    // Cut off at the lower rate's half, in cycles per input frame; the window's transition
    // straddles it.
    double cutoff = 0.5 * std::min(1.0, ratio);
    constexpr double HALF = TAPS / 2.0;
    for (std::size_t p = 0; p <= PHASES; ++p) {
        float* row = &table_[p * TAPS];
        double sum = 0;
        for (std::size_t k = 0; k < TAPS; ++k) {
            // How far input frame k of the window lies before the output frame.
            double u = HALF - 1 + static_cast<double>(p) / PHASES - static_cast<double>(k);
            double x = 2 * cutoff * u;
            double sinc = x == 0 ? 1 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
            double edge = std::max(0.0, 1 - (u / HALF) * (u / HALF));
            double tap = sinc * besselI0(KAISER_BETA * std::sqrt(edge)) / besselI0(KAISER_BETA);
            row[k] = static_cast<float>(tap);
            sum += tap;
        }
        // Each row passes a constant unchanged.
        for (std::size_t k = 0; k < TAPS; ++k) {
            row[k] = static_cast<float>(row[k] / sum);
        }
    }
    reset();
}

std::size_t AudioResampler::outputRoom(std::size_t frames) const {
    return static_cast<std::size_t>(std::ceil(static_cast<double>(frames) * largestRatio_)) + 2;
}

void AudioResampler::reset() {
    std::fill(history_.begin(), history_.end(), std::complex<float>());
    position_ = 0;
}

std::size_t AudioResampler::execute(std::span<const std::complex<float>> in,
                                    std::span<std::complex<float>> out) {
    constexpr std::size_t KEPT = TAPS - 1;
    std::size_t count = std::min(in.size(), history_.size() - KEPT);
    std::copy_n(in.begin(), count, history_.begin() + KEPT);
    std::size_t available = KEPT + count;
    std::size_t written = 0;
    // An output frame needs the TAPS frames from the one at its position on.
    while (written < out.size()) {
        auto first = static_cast<std::size_t>(position_);
        if (first + TAPS > available) {
            break;
        }
        double phase = (position_ - static_cast<double>(first)) * PHASES;
        auto p = static_cast<std::size_t>(phase);
        auto mix = static_cast<float>(phase - static_cast<double>(p));
        const float* low = &table_[p * TAPS];
        const float* high = low + TAPS;
        // The taps interpolated first (each twice, for left and right), then summed in lanes
        // side by side, which the compiler vectorises.
        float taps[2 * TAPS];
        for (std::size_t k = 0; k < TAPS; ++k) {
            taps[2 * k] = taps[2 * k + 1] = low[k] + mix * (high[k] - low[k]);
        }
        const float* x = reinterpret_cast<const float*>(&history_[first]);
        float lanes[LANES] = {};
        for (std::size_t j = 0; j < 2 * TAPS; j += LANES) {
            for (std::size_t l = 0; l < LANES; ++l) {
                lanes[l] += taps[j + l] * x[j + l];
            }
        }
        std::complex<float> sum;
        for (std::size_t l = 0; l < LANES; l += 2) {
            sum += std::complex<float>(lanes[l], lanes[l + 1]);
        }
        out[written++] = sum;
        position_ += step_;
    }
    // Keep the last TAPS - 1 frames for the next block.
    std::size_t consumed = available - KEPT;
    std::copy(history_.begin() + static_cast<std::ptrdiff_t>(consumed),
              history_.begin() + static_cast<std::ptrdiff_t>(available), history_.begin());
    position_ -= static_cast<double>(consumed);
    return written;
}
