#include "sdr/dsp/fm_discriminator.h"

#include <cmath>
#include <numbers>

#include "sdr/dsp/broadcast_fm.h"
#include "sdr/dsp/fast_atan2.h"

FmDiscriminator::FmDiscriminator(double sampleRate)
    : sampleRate_(sampleRate),
      scale_(static_cast<float>(sampleRate / (2 * std::numbers::pi * MAX_DEVIATION_HZ))) {}

void FmDiscriminator::execute(std::span<const std::complex<float>> in, std::span<float> out) {
    if (in.empty()) {
        return;
    }
    // The product with the conjugate written out, on plain floats: std::complex's operator*
    // checks for infinities, which keeps the loop from being vectorised.
    const float* x = reinterpret_cast<const float*>(in.data());
    const float scale = scale_;  // a local: `out` could alias the member
    auto discriminate = [scale](float re, float im, float lastRe, float lastIm) {
        return scale * fastAtan2(im * lastRe - re * lastIm, re * lastRe + im * lastIm);
    };
    out[0] = discriminate(x[0], x[1], previous_.real(), previous_.imag());
    for (std::size_t i = 1; i < in.size(); ++i) {
        out[i] = discriminate(x[2 * i], x[2 * i + 1], x[2 * i - 2], x[2 * i - 1]);
    }
    previous_ = in.back();
}

double FmDiscriminator::responseAt(double hz) const {
    double x = std::numbers::pi * hz / sampleRate_;
    return x == 0 ? 1 : std::sin(x) / x;
}
