#pragma once

#include <complex>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "sdr/dsp/decimator.h"

// From the multiplex signal to RDS data bits: the 57 kHz subcarrier is mixed to 0 Hz, filtered
// and brought to 8 samples per bit. A filter matched to the biphase symbol (+ then -) is read at
// whichever of the 8 phases has carried the most energy lately, which follows the bit clock; the
// carrier's phase comes from the average of the squared symbols (squaring removes BPSK's sign),
// so no loop has to lock. The sign ambiguity this leaves is removed by RDS's differential coding.
class RdsDemodulator {
public:
    static constexpr int SAMPLES_PER_BIT = 8;

    RdsDemodulator(double mpxRate, std::size_t largestBlock);
    ~RdsDemodulator();
    RdsDemodulator(const RdsDemodulator&) = delete;
    RdsDemodulator& operator=(const RdsDemodulator&) = delete;

    // Appends the decoded bits (0 or 1) to `bits`, which must have room for
    // bitsRoom(mpx.size()); returns how many.
    std::size_t execute(std::span<const float> mpx, std::span<std::uint8_t> bits);
    std::size_t bitsRoom(std::size_t mpxCount) const;
    void reset();

private:
    // A short filter first that only keeps what would fold onto RDS, the sharp one at the
    // lower rate: a tenth of the taps of one filter.
    Decimator coarse_, fine_;
    std::complex<double> carrier_{1, 0}, carrierStep_;  // the 57 kHz subcarrier, turned back
    std::vector<std::complex<float>> mixed_, between_, filtered_, resampled_;
    struct Liquid;
    std::unique_ptr<Liquid> liquid_;
    // Matched filter over the last SAMPLES_PER_BIT samples, and the energy at each phase.
    std::complex<float> history_[SAMPLES_PER_BIT] = {};
    float phaseEnergy_[SAMPLES_PER_BIT] = {};
    int position_ = 0;
    std::complex<float> squaredAverage_{0, 0};
    bool previousSymbol_ = false;
};
