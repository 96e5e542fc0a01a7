#pragma once

#include <cmath>
#include <complex>
#include <span>
#include <string>
#include <vector>

#include "sdr/dsp/fm_demodulator.h"
#include "sdr/virtual/synthetic_band.h"
#include "support/tone_analysis.h"

// A demodulator fed by a synthetic band, block by block (5 ms), as the receiver does.
struct Reception {
    static constexpr double OUTPUT_RATE = 48000;

    Reception(const std::vector<SyntheticStationSettings>& stations, double rate,
              double cnrDb = SyntheticBand::CLEAN_CNR_DB, double outputRate = OUTPUT_RATE)
        : band(stations, rate, cnrDb),
          block(static_cast<std::size_t>(rate / 200)),
          demodulator({rate, 50e-6, outputRate, block}),
          iq(block) {}

    void tune(double stationHz) {
        band.tune(stationHz - band.sampleRate() / 4);
        demodulator.reset();
    }
    // Runs for `seconds`; returns the sound. `everyBlock` is called after each block.
    template <typename Check = void (*)()>
    std::vector<float> run(
        double seconds, Check everyBlock = [] {}) {
        std::vector<float> sound;
        std::size_t blocks = static_cast<std::size_t>(seconds * 200);
        for (std::size_t i = 0; i < blocks; ++i) {
            band.generate(iq);
            std::span<const float> out = demodulator.execute(iq);
            sound.insert(sound.end(), out.begin(), out.end());
            everyBlock();
        }
        return sound;
    }

    SyntheticBand band;
    std::size_t block;
    FmDemodulator demodulator;
    std::vector<std::complex<float>> iq;
};

// A station sending `leftHz` on the left and `rightHz` on the right (0: silent), with RDS.
inline SyntheticStationSettings station(double mhz, bool stereo = true, double leftHz = 1000,
                                        double rightHz = 1500, float levelDb = -12) {
    SyntheticStationSettings s;
    s.carrierHz = mhz * 1e6;
    s.levelDb = levelDb;
    s.stereo = stereo;
    s.leftHz = leftHz;
    s.rightHz = rightHz;
    s.name = "TESTNAME";
    s.text = "Hello from the test";
    return s;
}

struct StereoQuality {
    ToneFit left, right;
    double leftSeparationDb, rightSeparationDb;
};

// The left and right tones in the second half of `sound`; separation is each tone against
// what of it leaks to the other side.
inline StereoQuality measure(const std::vector<float>& sound, double rate, double leftHz = 1000,
                             double rightHz = 1500) {
    std::vector<float> left = channelOf(sound, 0), right = channelOf(sound, 1);
    std::span<const float> l = std::span(left).subspan(left.size() / 2);
    std::span<const float> r = std::span(right).subspan(right.size() / 2);
    StereoQuality q{fitTone(l, leftHz, rate), {}, 0, 0};
    q.leftSeparationDb = 20 * std::log10(q.left.amplitude / fitTone(r, leftHz, rate).amplitude);
    if (rightHz > 0) {
        q.right = fitTone(r, rightHz, rate);
        q.rightSeparationDb =
            20 * std::log10(q.right.amplitude / fitTone(l, rightHz, rate).amplitude);
    }
    return q;
}
