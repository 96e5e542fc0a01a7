#pragma once

#include <samplerate.h>

#include <span>
#include <vector>

// Converts interleaved stereo from one rate to another, in pieces of any length.
class RateConverter {
public:
    RateConverter(unsigned from, unsigned to);
    ~RateConverter();
    RateConverter(const RateConverter&) = delete;
    RateConverter& operator=(const RateConverter&) = delete;

    // The converted samples, valid until the next call.
    std::span<const float> convert(std::span<const float> samples);

private:
    SRC_STATE* state_;
    double ratio_;
    std::vector<float> out_;
};
