#pragma once

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

#include "sdr/dsp/decimator.h"
#include "sdr/dsp/frequency_shifter.h"

// Takes the station from a quarter of the device's sample rate (where the receiver tunes it, clear
// of the spike at 0 Hz), plus the carrier's measured offset, to 0 Hz. Then it decimates by a
// whole factor to about 400 kHz, keeping the channel (flat to PASS_HZ) and dropping neighbours
// from STOP_HZ on, so that one 200 kHz away, whose sidebands reach within 75 kHz of this
// station's carrier, stays out even when it is 20 dB stronger. The decimation goes in one or two
// short stages; the sharp filter runs at the output rate. Next to a much stronger neighbour it
// narrows (NARROW_PASS_HZ to NARROW_STOP_HZ): the station loses a little of its own edges, but
// far less than the neighbour's sidebands would cost it. With no neighbour worth the name it
// widens (WIDE_PASS_HZ to WIDE_STOP_HZ), since cutting a loud station's outer sidebands from
// 100 kHz on distorts it by about -65 dB.
class ChannelFilter {
public:
    static constexpr double PASS_HZ = 100e3;
    static constexpr double STOP_HZ = 130e3;
    static constexpr double NARROW_PASS_HZ = 75e3;
    static constexpr double NARROW_STOP_HZ = 100e3;
    static constexpr double WIDE_PASS_HZ = 120e3;
    static constexpr double WIDE_STOP_HZ = 150e3;

    enum class Width { Narrow, Standard, Wide };

    ChannelFilter(double inputRate, std::size_t largestBlock);

    // Where the station's carrier lies from the tuned frequency; it is moved to 0 Hz.
    void setCarrierOffset(double hz);
    double carrierOffset() const { return carrierOffsetHz_; }
    // Where the station lies in what the device delivers, from its middle.
    double stationHz() const { return inputRate_ / 4 + carrierOffsetHz_; }
    // Standard until set otherwise.
    void setWidth(Width width);
    Width width() const { return width_; }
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
    double inputRate_;
    double carrierOffsetHz_ = 0;
    Width width_ = Width::Standard;
    FrequencyShifter shifter_;
    std::vector<std::complex<float>> shifted_;
    std::vector<std::vector<std::complex<float>>> buffers_;  // each decimating stage's output
};
