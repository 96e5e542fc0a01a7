#include "sdr/dsp/fm_demodulator.h"

#include <gtest/gtest.h>

#include <vector>

#include "sdr/virtual/synthetic_band.h"
#include "support/tone_analysis.h"

namespace {

constexpr double OFFSET_HZ = 250e3;
constexpr double OUTPUT_RATE = 48000;

// A demodulator fed by a synthetic band, block by block, as the receiver does.
struct Reception {
    Reception(const std::vector<SyntheticStationSettings>& stations, double rate,
              double cnrDb = SyntheticBand::CLEAN_CNR_DB, double outputRate = OUTPUT_RATE)
        : band(stations, rate, cnrDb),
          block(static_cast<std::size_t>(rate / 200)),
          demodulator({rate, OFFSET_HZ, 50e-6, outputRate, block}),
          iq(block) {}

    void tune(double stationHz) {
        band.tune(stationHz - OFFSET_HZ);
        demodulator.reset();
    }
    // Runs for `seconds`; returns the sound.
    std::vector<float> run(double seconds) {
        std::vector<float> sound;
        std::size_t blocks = static_cast<std::size_t>(seconds * 200);
        for (std::size_t i = 0; i < blocks; ++i) {
            band.generate(iq);
            std::span<const float> out = demodulator.execute(iq);
            sound.insert(sound.end(), out.begin(), out.end());
        }
        return sound;
    }

    SyntheticBand band;
    std::size_t block;
    FmDemodulator demodulator;
    std::vector<std::complex<float>> iq;
};

SyntheticStationSettings station(double mhz, bool stereo = true) {
    SyntheticStationSettings s;
    s.carrierHz = mhz * 1e6;
    s.stereo = stereo;
    s.leftHz = 1000;
    s.rightHz = 1500;
    s.name = "TESTNAME";
    s.text = "Hello from the test";
    return s;
}

TEST(FmDemodulator, Explore) {
    for (double rate : {1.024e6, 2.4e6}) {
        Reception r({station(99.1)}, rate, getenv("CNR") ? atof(getenv("CNR")) : 50);
        r.tune(99.1e6);
        std::vector<float> sound = r.run(2.0);
        std::vector<float> left = channelOf(sound, 0), right = channelOf(sound, 1);
        std::span<const float> l = std::span(left).subspan(48000, 48000);
        std::span<const float> rr = std::span(right).subspan(48000, 48000);
        ToneFit lf = fitTone(l, 1000, 48000), rf = fitTone(rr, 1500, 48000);
        ToneFit lx = fitTone(l, 1500, 48000), rx = fitTone(rr, 1000, 48000);
        printf("rate %g: L %.4f snr %.1f  R %.4f snr %.1f  sep L %.1f R %.1f cnr %.1f station %d stereo %d name '%.*s' text '%.*s' blocks %u corr %u lost %u\n",
               rate, lf.amplitude, lf.snrDb(), rf.amplitude, rf.snrDb(),
               20 * log10(lf.amplitude / lx.amplitude), 20 * log10(rf.amplitude / rx.amplitude),
               r.demodulator.cnrDb(), r.demodulator.station(), r.demodulator.stereo(),
               (int)r.demodulator.rds().stationName().size(), r.demodulator.rds().stationName().data(),
               (int)r.demodulator.rds().radioText().size(), r.demodulator.rds().radioText().data(),
               r.demodulator.rds().blocksReceived(), r.demodulator.rds().blocksCorrected(), r.demodulator.rds().blocksLost());
        for (double f : {99.0e6, 99.2e6, 100.1e6}) {
            r.tune(f);
            r.run(0.05);
            printf("  %g: station %d cnr %.1f\n", f, r.demodulator.station(), r.demodulator.cnrDb());
        }
    }
}

}  // namespace
