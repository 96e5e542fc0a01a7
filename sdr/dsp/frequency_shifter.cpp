/*
 * Multiplies complex samples by a rotating unit phasor, which brings the frequency given to
 * setShift() to 0 Hz. The phasors of four consecutive samples are kept as lanes, and execute()
 * turns them all by four samples' step at once. The phase carries over from block to block and
 * through a change of shift.
 */
#include "sdr/dsp/frequency_shifter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

FrequencyShifter::FrequencyShifter(double sampleRate) : sampleRate_(sampleRate) {
    startLanesAt({1, 0});
}

void FrequencyShifter::setShift(double hz) {
    shiftHz_ = hz;
    // The minus sign moves +hz down: for a quarter of the rate, each sample turns by -90 degrees.
    step_ = std::polar(1.0, -2 * std::numbers::pi * hz / sampleRate_);
    std::complex<double> lanes = std::pow(step_, static_cast<int>(LANES));
    stepRe_ = static_cast<float>(lanes.real());
    stepIm_ = static_cast<float>(lanes.imag());
    // Lane 0 belongs to the next sample and keeps its phase; the other lanes must be spaced anew
    // by the new step.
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
    // Four lanes as one vector: the compiler does not find this on its own.
    using Lanes = float __attribute__((vector_size(4 * sizeof(float))));
    static_assert(LANES == 4);
    Lanes re, im;
    std::memcpy(&re, re_, sizeof re);
    std::memcpy(&im, im_, sizeof im);
    const float stepRe = stepRe_, stepIm = stepIm_;  // locals: `y` could alias the members
    for (std::size_t i = 0; i < whole; i += LANES) {
        Lanes a, b;
        for (std::size_t k = 0; k < LANES; ++k) {
            a[k] = x[2 * (i + k)];
            b[k] = x[2 * (i + k) + 1];
        }
        Lanes yRe = a * re - b * im, yIm = a * im + b * re;
        for (std::size_t k = 0; k < LANES; ++k) {
            y[2 * (i + k)] = yRe[k];
            y[2 * (i + k) + 1] = yIm[k];
        }
        // The new im still needs the old re, so the new re waits in `next`.
        Lanes next = re * stepRe - im * stepIm;
        im = re * stepIm + im * stepRe;
        re = next;
    }
    std::memcpy(re_, &re, sizeof re);
    std::memcpy(im_, &im, sizeof im);
    // For 10 samples, whole is 8: lanes 0 and 1 serve samples 8 and 9, and lane 2 begins the next
    // block.
    std::size_t rest = in.size() - whole;
    for (std::size_t k = 0; k < rest; ++k) {
        out[whole + k] = in[whole + k] * std::complex<float>(re_[k], im_[k]);
    }
    // The next sample is lane `rest`; that also puts the phasors back on the unit circle.
    startLanesAt({re_[rest % LANES], im_[rest % LANES]});
}
