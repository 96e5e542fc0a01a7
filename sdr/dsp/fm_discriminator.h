#pragma once

#include <complex>
#include <span>

// The instantaneous frequency of the channel, scaled so that MAX_DEVIATION_HZ gives 1: the
// multiplex signal. Uses the phase step between neighbouring samples, which needs no limiter.
class FmDiscriminator {
public:
    explicit FmDiscriminator(double sampleRate);

    void execute(std::span<const std::complex<float>> in, std::span<float> out);
    // The phase step averages the frequency over one sample, so the output falls off towards
    // high modulating frequencies as sin(x)/x, x = pi f / rate: 1.6% at 38 kHz and 384 kHz,
    // enough to cost stereo separation when not made up for.
    double responseAt(double hz) const;
    void reset() { previous_ = {1, 0}; }

private:
    double sampleRate_;
    float scale_;
    std::complex<float> previous_{1, 0};
};
