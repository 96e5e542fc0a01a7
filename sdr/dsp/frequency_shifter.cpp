#include "sdr/dsp/frequency_shifter.h"

#include <cmath>
#include <numbers>

FrequencyShifter::FrequencyShifter(double sampleRate) : sampleRate_(sampleRate) {
    startLanesAt({1, 0});
}

void FrequencyShifter::setShift(double hz) {
    shiftHz_ = hz;
    step_ = std::polar(1.0, -2 * std::numbers::pi * hz / sampleRate_);
    std::complex<double> lanes = std::pow(step_, static_cast<int>(LANES));
    stepRe_ = static_cast<float>(lanes.real());
    stepIm_ = static_cast<float>(lanes.imag());
    startLanesAt({re_[0], im_[0]});
}

void FrequencyShifter::startLanesAt(std::complex<double> first) {
    first /= std::abs(first);
    for (std::size_t k = 0; k < LANES; ++k) {
        re_[k] = static_cast<float>(first.real());
        im_[k] = static_cast<float>(first.imag());
        first *= step_;
    }
}

void FrequencyShifter::execute(std::span<const std::complex<float>> in,
                               std::span<std::complex<float>> out) {
    const float* x = reinterpret_cast<const float*>(in.data());
    float* y = reinterpret_cast<float*>(out.data());
    std::size_t whole = in.size() / LANES * LANES;
    for (std::size_t i = 0; i < whole; i += LANES) {
        for (std::size_t k = 0; k < LANES; ++k) {
            float a = x[2 * (i + k)], b = x[2 * (i + k) + 1];
            y[2 * (i + k)] = a * re_[k] - b * im_[k];
            y[2 * (i + k) + 1] = a * im_[k] + b * re_[k];
            float re = re_[k] * stepRe_ - im_[k] * stepIm_;
            im_[k] = re_[k] * stepIm_ + im_[k] * stepRe_;
            re_[k] = re;
        }
    }
    std::size_t rest = in.size() - whole;
    for (std::size_t k = 0; k < rest; ++k) {
        out[whole + k] = in[whole + k] * std::complex<float>(re_[k], im_[k]);
    }
    // The next sample is lane `rest`; that also puts the phasors back on the unit circle.
    startLanesAt({re_[rest % LANES], im_[rest % LANES]});
}
