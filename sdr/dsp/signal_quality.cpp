/*
 * Sums power, squared power and phase steps per sample; each time window_ samples are in, judge()
 * folds the sums into running averages and derives carrier, ratio and verdict from them. The sums
 * outlive execute(), so a window may span several blocks. shiftedHz is read only as a window
 * closes and is taken to hold for all of it.
 */
#include "sdr/dsp/signal_quality.h"

#include <algorithm>
#include <cmath>
#include <numbers>

double SignalQuality::ratioDb(double carrier, double noise) {
    if (carrier <= 0) {
        return -100;
    }
    if (noise <= carrier * 1e-10) {
        return 100;
    }
    return 10 * std::log10(carrier / noise);
}

SignalQuality::SignalQuality(double sampleRate)
    : sampleRate_(sampleRate), window_(static_cast<std::size_t>(sampleRate * WINDOW_SECONDS)) {}

void SignalQuality::execute(std::span<const std::complex<float>> channel, double shiftedHz) {
    for (std::complex<float> x : channel) {
        double power = std::norm(x);
        m2_ += power;
        m4_ += power * power;
        // After a reset previous_ is zero, so the first step adds nothing.
        steps_ += std::complex<double>(x * std::conj(previous_));
        previous_ = x;
        if (++count_ == window_) {
            judge(shiftedHz);
        }
    }
}

void SignalQuality::judge(double shiftedHz) {
    ++windows_;
    // The third window weighs 1/3, which gives a plain mean; from the fortieth on the weight stays
    // 1/40 and older windows fade.
    double weight = std::max(1 / static_cast<double>(windows_), 1 / AVERAGE_WINDOWS);
    double n = static_cast<double>(count_);
    averageM2_ += weight * (m2_ / n - averageM2_);
    averageM4_ += weight * (m4_ / n - averageM4_);
    double offset = shiftedHz + std::arg(steps_) * sampleRate_ / (2 * std::numbers::pi);
    offsetHz_ += weight * (offset - offsetHz_);
    count_ = 0;
    m2_ = m4_ = 0;
    steps_ = {0, 0};

    double carrierSquared = 2 * averageM2_ * averageM2_ - averageM4_;
    // For noise alone the difference hovers around zero and can fall below it, where the root
    // would be NaN.
    carrier_ = carrierSquared > 0 ? std::sqrt(carrierSquared) : 0;
    cnrDb_ = ratioDb(carrier_, averageM2_ - carrier_);
    bool near = std::abs(offsetHz_) <= LARGEST_OFFSET_HZ;
    station_ = near && cnrDb_ >= (station_ ? STATION_OFF_DB : STATION_ON_DB);
}

void SignalQuality::reset() {
    count_ = 0;
    m2_ = m4_ = 0;
    previous_ = {0, 0};
    steps_ = {0, 0};
    windows_ = 0;
    averageM2_ = averageM4_ = 0;
    offsetHz_ = 0;
    carrier_ = 0;
    cnrDb_ = -100;
    station_ = false;
}
