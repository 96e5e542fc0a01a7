#pragma once

#include <complex>

// The de-emphasis network, 1 / (1 + j 2 pi f tau), on left and right together (the two parts of
// a complex sample) at the audio rate. A plain one-pole lifts the treble as the rate's half comes
// near: by 1.3 dB at 15 kHz at 50 kHz, by 1.8 dB at 42.7 kHz. A zero beside the pole, placed so
// that the response is exact at 15 kHz, keeps it within 0.15 dB over the whole audio band.
class Deemphasis {
public:
    Deemphasis(double rate, double seconds);

    // From the next sample on; the state carries over, so nothing clicks.
    void setSeconds(double seconds);
    std::complex<float> operator()(std::complex<float> in) {
        out_ = gain_ * (in + zero_ * in_) + pole_ * out_;
        in_ = in;
        return out_;
    }
    void reset() { in_ = out_ = {0, 0}; }

private:
    double rate_;
    float pole_ = 0, zero_ = 0, gain_ = 1;
    std::complex<float> in_{0, 0}, out_{0, 0};
};
