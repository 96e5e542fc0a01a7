#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <span>

// Moves the wanted station from `offsetHz` in the device's I/Q to 0 Hz and brings it down to
// MPX_RATE, keeping the 200 kHz channel and dropping its neighbours. Created once per device
// rate; execute() neither blocks nor allocates.
class ChannelFilter {
public:
    ChannelFilter(double inputRate, double offsetHz, std::size_t largestBlock);
    ~ChannelFilter();
    ChannelFilter(const ChannelFilter&) = delete;
    ChannelFilter& operator=(const ChannelFilter&) = delete;

    // Samples execute() may write for `inputCount` input samples at most.
    std::size_t outputRoom(std::size_t inputCount) const;
    // Filters up to largestBlock samples; returns how many it wrote to `out`.
    std::size_t execute(std::span<const std::complex<float>> in,
                        std::span<std::complex<float>> out);
    void reset();

private:
    struct Liquid;
    std::unique_ptr<Liquid> liquid_;
};
