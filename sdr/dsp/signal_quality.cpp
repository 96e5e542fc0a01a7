#include "sdr/dsp/signal_quality.h"

#include <cmath>
#include <numbers>

SignalQuality::SignalQuality(double sampleRate)
    : sampleRate_(sampleRate), window_(static_cast<std::size_t>(sampleRate * WINDOW_SECONDS)) {}

void SignalQuality::execute(std::span<const std::complex<float>> channel) {
    for (std::complex<float> x : channel) {
        double power = std::norm(x);
        m2_ += power;
        m4_ += power * power;
        steps_ += std::complex<double>(x * std::conj(previous_));
        previous_ = x;
        if (++count_ < window_) {
            continue;
        }
        double m2 = m2_ / static_cast<double>(count_), m4 = m4_ / static_cast<double>(count_);
        double carrierSquared = 2 * m2 * m2 - m4;
        double carrier = carrierSquared > 0 ? std::sqrt(carrierSquared) : 0;
        double noise = m2 - carrier;
        if (carrier <= 0) {
            cnrDb_ = -100;
        } else if (noise <= carrier * 1e-10) {
            cnrDb_ = 100;
        } else {
            cnrDb_ = 10 * std::log10(carrier / noise);
        }
        offsetHz_ = std::arg(steps_) * sampleRate_ / (2 * std::numbers::pi);
        measured_ = true;
        count_ = 0;
        m2_ = m4_ = 0;
        steps_ = {0, 0};
    }
}

void SignalQuality::reset() {
    count_ = 0;
    m2_ = m4_ = 0;
    previous_ = {0, 0};
    steps_ = {0, 0};
    offsetHz_ = 0;
    measured_ = false;
    cnrDb_ = -100;
}
