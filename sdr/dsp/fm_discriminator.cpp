#include "sdr/dsp/fm_discriminator.h"

#include <cmath>
#include <numbers>

#include "sdr/dsp/broadcast_fm.h"
#include "sdr/dsp/fast_atan2.h"

FmDiscriminator::FmDiscriminator(double sampleRate)
    : sampleRate_(sampleRate),
      scale_(static_cast<float>(sampleRate / (2 * std::numbers::pi * MAX_DEVIATION_HZ))) {}

void FmDiscriminator::execute(std::span<const std::complex<float>> in, std::span<float> out) {
    for (std::size_t i = 0; i < in.size(); ++i) {
        std::complex<float> step = in[i] * std::conj(previous_);
        out[i] = scale_ * fastAtan2(step.imag(), step.real());
        previous_ = in[i];
    }
}

double FmDiscriminator::responseAt(double hz) const {
    double x = std::numbers::pi * hz / sampleRate_;
    return x == 0 ? 1 : std::sin(x) / x;
}
