#pragma once

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

// A FIR low-pass that keeps every M-th output, for complex samples and real taps (designed with
// liquid's Kaiser window), computing only the outputs it keeps. Its inner loop runs over
// contiguous floats so the compiler can vectorise it; the I/Q decimation is the costliest step
// of the receiver. execute() does not allocate.
class Decimator {
public:
    // Passes up to passHz, stops from stopHz on by at least stopbandDb.
    Decimator(unsigned factor, double inputRate, double passHz, double stopHz, float stopbandDb,
              std::size_t largestBlock);

    unsigned factor() const { return factor_; }
    std::size_t taps() const { return taps_; }
    // Takes any number of samples up to largestBlock; returns how many outputs it wrote.
    std::size_t execute(std::span<const std::complex<float>> in,
                        std::span<std::complex<float>> out);
    void reset();

private:
    unsigned factor_;
    std::size_t taps_;
    std::vector<float> interleavedTaps_;  // each tap twice (for I and Q), in reverse order
    std::vector<float> history_;          // the last taps-1 samples, then the new block
    std::size_t phase_ = 0;               // inputs to skip before the next output
};
