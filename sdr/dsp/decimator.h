#pragma once

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

// A FIR low-pass that keeps every M-th output, for complex samples and real taps (designed with
// liquid's Kaiser window), computing only the outputs it keeps. The taps are symmetric, so each
// is applied once to the sum of the two samples it weighs: the samples are also kept in reverse
// order, so that both run forwards and the inner loop over contiguous floats is vectorised. The
// I/Q decimation is the costliest step of the receiver. execute() does not allocate.
class Decimator {
public:
    // Passes up to passHz, stops from stopHz on by at least stopbandDb; with `leastTaps`, at
    // least that long, so that another design can later take its place.
    Decimator(unsigned factor, double inputRate, double passHz, double stopHz, float stopbandDb,
              std::size_t largestBlock, std::size_t leastTaps = 0);

    unsigned factor() const { return factor_; }
    std::size_t taps() const { return taps_; }
    // Takes any number of samples up to largestBlock; returns how many outputs it wrote.
    std::size_t execute(std::span<const std::complex<float>> in,
                        std::span<std::complex<float>> out);
    void reset();
    // Changes the band it keeps, at the same length, without losing the samples it holds.
    void design(double passHz, double stopHz);

private:
    unsigned factor_;
    double inputRate_;
    float stopbandDb_;
    std::size_t taps_;    // the longest design, and the samples an output looks back on
    std::size_t length_;  // of the current design, which weighs the newest samples
    std::size_t pairs_;   // taps applied to two samples each, whole lanes
    std::vector<float> designed_;
    std::vector<float> foldedTaps_;  // oldest first, each twice (for I and Q)
    std::vector<float> history_;     // the last taps-1 samples, then the new block
    std::vector<float> reversed_;    // history_'s samples, newest first
    std::size_t phase_ = 0;          // inputs to skip before the next output
};
