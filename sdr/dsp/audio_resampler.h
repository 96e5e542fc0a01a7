#pragma once

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

// Brings stereo audio (left and right as the two parts of a complex sample) from the
// demodulator's rate to the sound output's, at any ratio, changeable at every block so that the
// output can follow another clock. A windowed-sinc filter of TAPS taps, tabulated at PHASES
// fractional positions and interpolated linearly between them: the interpolation error falls
// with the square of PHASES, where picking the nearest phase leaves it falling only linearly.
// Passes up to 0.85 of the lower rate's half with less than 0.01 dB of ripple; images and
// aliases lie more than 80 dB down. Built in microseconds; execute() does not allocate.
class AudioResampler {
public:
    static constexpr std::size_t TAPS = 32;
    static constexpr std::size_t PHASES = 128;

    // `ratio`: output frames per input frame; `largestBlock`: the most frames one execute()
    // receives; `largestRatio`: the most `ratio` will ever be set to.
    AudioResampler(double ratio, std::size_t largestBlock, double largestRatio);

    void setRatio(double ratio) { step_ = 1 / ratio; }
    // Frames execute() writes for `frames` input frames at most.
    std::size_t outputRoom(std::size_t frames) const;
    // Returns the frames written to `out`, which has outputRoom(in.size()) of room.
    std::size_t execute(std::span<const std::complex<float>> in,
                        std::span<std::complex<float>> out);
    void reset();

private:
    double largestRatio_;
    double step_;  // input frames per output frame
    // Row p holds the taps for an output PHASES-th p of a frame past an input frame; there is
    // one row more than phases, so row p + 1 is always there to interpolate towards.
    std::vector<float> table_;
    // The last TAPS - 1 frames of the previous block, then the current block.
    std::vector<std::complex<float>> history_;
    double position_ = 0;  // of the next output frame, in frames from the start of history_
};
