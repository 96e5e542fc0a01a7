#pragma once

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

#include "sdr/dsp/decimator.h"

// Takes the station from a quarter of the device's sample rate (where the receiver tunes it, clear
// of the spike at 0 Hz) to 0 Hz, which needs no oscillator: the samples are turned by -90
// degrees each. Then it decimates by a whole factor to about 400 kHz, keeping the channel with
// its FM sidebands (flat to 120 kHz) and dropping neighbours 200 kHz away by 50 dB. A factor that
// splits goes in two stages: a short filter first, the sharp one at the lower rate.
class ChannelFilter {
public:
    ChannelFilter(double inputRate, std::size_t largestBlock);

    double outputRate() const { return outputRate_; }
    // Samples execute() may write for `inputCount` input samples at most.
    std::size_t outputRoom(std::size_t inputCount) const;
    // Filters up to largestBlock samples; returns how many it wrote to `out`.
    std::size_t execute(std::span<const std::complex<float>> in,
                        std::span<std::complex<float>> out);
    void reset();

private:
    unsigned factor_;
    double outputRate_;
    std::vector<Decimator> stages_;
    std::vector<std::complex<float>> turned_, between_;
    unsigned quarterTurns_ = 0;
};
