#include "sdr/dsp/signal_quality.h"

#include <algorithm>
#include <cmath>
#include <numbers>

SignalQuality::SignalQuality(double sampleRate)
    : sampleRate_(sampleRate), window_(static_cast<std::size_t>(sampleRate * WINDOW_SECONDS)) {}

void SignalQuality::execute(std::span<const std::complex<float>> channel, double shiftedHz) {
    for (std::complex<float> x : channel) {
        double power = std::norm(x);
        m2_ += power;
        m4_ += power * power;
        steps_ += std::complex<double>(x * std::conj(previous_));
        previous_ = x;
        if (++count_ == window_) {
            judge(shiftedHz);
        }
    }
}

void SignalQuality::judge(double shiftedHz) {
    ++windows_;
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
    double carrier = carrierSquared > 0 ? std::sqrt(carrierSquared) : 0;
    double noise = averageM2_ - carrier;
    if (carrier <= 0) {
        cnrDb_ = -100;
    } else if (noise <= carrier * 1e-10) {
        cnrDb_ = 100;
    } else {
        cnrDb_ = 10 * std::log10(carrier / noise);
    }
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
    cnrDb_ = -100;
    station_ = false;
}
