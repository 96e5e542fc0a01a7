/*
 * Keeps a running power spectrum of the samples and reads levels out of it. Once enough samples
 * have gone by, execute passes the start of a block to transform, which tapers it, transforms it
 * and blends the powers into average_, lowest frequency first. noiseDensity and neighbourDb work
 * from that average alone, so until measured() is true they have only zeros to go on.
 */
#include "sdr/dsp/neighbourhood_meter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

// sinceLast_ starts at a full window, so the first block that is long enough is measured at once.
// The plan keeps pointers into in_ and out_, which must therefore never be resized.
NeighbourhoodMeter::NeighbourhoodMeter(double sampleRate)
    : sampleRate_(sampleRate),
      window_(static_cast<std::size_t>(sampleRate * WINDOW_SECONDS)),
      sinceLast_(window_),
      taper_(BINS),
      in_(BINS),
      out_(BINS),
      plan_(fft_create_plan(BINS, reinterpret_cast<liquid_float_complex*>(in_.data()),
                            reinterpret_cast<liquid_float_complex*>(out_.data()),
                            LIQUID_FFT_FORWARD, 0)),
      average_(BINS),
      sorted_(BINS) {
    // Blackman-Harris: a station's skirts stay 90 dB down a few bins away, clear of the floor.
    for (std::size_t i = 0; i < BINS; ++i) {
        double x = 2 * std::numbers::pi * static_cast<double>(i) / BINS;
        taper_[i] = static_cast<float>(0.35875 - 0.48829 * std::cos(x) +
                                       0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x));
        taperPower_ += taper_[i] * taper_[i];
    }
}

NeighbourhoodMeter::~NeighbourhoodMeter() { fft_destroy_plan(plan_); }

void NeighbourhoodMeter::execute(std::span<const std::complex<float>> iq) {
    sinceLast_ += iq.size();
    // A block shorter than BINS is passed over, but its samples still count, so the next long
    // enough block is taken.
    if (sinceLast_ >= window_ && iq.size() >= BINS) {
        sinceLast_ = 0;
        transform(iq.data());
    }
}

void NeighbourhoodMeter::transform(const std::complex<float>* samples) {
    for (std::size_t i = 0; i < BINS; ++i) {
        in_[i] = samples[i] * taper_[i];
    }
    fft_execute(plan_);
    ++windows_;
    // A plain mean at first, then a sliding one: window 1 weighs 1, window 2 a half, and from
    // window 40 on each weighs 1/40.
    double weight = std::max(1 / static_cast<double>(windows_), 1 / AVERAGE_WINDOWS);
    for (std::size_t i = 0; i < BINS; ++i) {
        // Bin i holds frequency i (the upper half: negative ones); stored from the lowest up.
        std::size_t at = (i + BINS / 2) % BINS;
        average_[at] += weight * (std::norm(out_[i]) - average_[at]);
    }
}

double NeighbourhoodMeter::noiseDensity() const {
    auto middle = average_.begin() + BINS / 8;
    // Bins 32 to 223 are copied, 192 of them, so the quarter is 48. nth_element only has to bring
    // the 48 smallest to the front; their order does not matter to the sum.
    auto sorted = std::copy(middle, average_.end() - BINS / 8, sorted_.begin());
    std::size_t quarter = static_cast<std::size_t>(sorted - sorted_.begin()) / 4;
    std::nth_element(sorted_.begin(), sorted_.begin() + quarter, sorted);
    double quietest = std::accumulate(sorted_.begin(), sorted_.begin() + quarter, 0.0) /
                      static_cast<double>(quarter);
    // The quietest quarter of bins of noise lies below the mean of all (each an average of
    // AVERAGE_WINDOWS looks); this makes up for it.
    constexpr double QUIETEST_QUARTER = 0.8;
    return quietest / QUIETEST_QUARTER / (taperPower_ * sampleRate_);
}

double NeighbourhoodMeter::power(double fromHz, double toHz) const {
    double binHz = sampleRate_ / BINS;
    auto bin = [&](double hz) {
        // 0 Hz is at bin 128. Clamping cuts a range that leaves the span, down to nothing if it
        // lies wholly outside.
        return std::clamp<double>(std::round(hz / binHz + BINS / 2.0), 0, BINS);
    };
    auto from = static_cast<std::ptrdiff_t>(bin(fromHz)), to = static_cast<std::ptrdiff_t>(bin(toHz));
    return std::accumulate(average_.begin() + from, average_.begin() + std::max(from, to), 0.0);
}

double NeighbourhoodMeter::neighbourDb(double stationHz) const {
    double own = power(stationHz - 100e3, stationHz + 100e3);
    double neighbour = std::max(power(stationHz - 270e3, stationHz - 130e3),
                                power(stationHz + 130e3, stationHz + 270e3));
    // Avoids dividing by zero or taking the logarithm of zero, as before the first transform.
    return own > 0 && neighbour > 0 ? 10 * std::log10(neighbour / own) : -100;
}

void NeighbourhoodMeter::reset() {
    std::fill(average_.begin(), average_.end(), 0.0);
    windows_ = 0;
    sinceLast_ = window_;
}
