#include "sdr/dsp/fm_demodulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "reception.h"

namespace {

constexpr double OUTPUT_RATE = Reception::OUTPUT_RATE;

TEST(FmDemodulator, AStrongStereoStationComesOutCleanAndApart) {
    const struct {
        double inputRate, outputRate;
    } cases[] = {{1.024e6, 48000}, {2.4e6, 48000}, {1.024e6, 44100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inputRate);
        SCOPED_TRACE(c.outputRate);
        Reception r({station(99.1), station(99.5, false)}, c.inputRate, SyntheticBand::CLEAN_CNR_DB,
                    c.outputRate);
        r.tune(99.1e6);
        StereoQuality q = measure(r.run(1.0), c.outputRate);
        EXPECT_NEAR(q.left.amplitude, 0.5, 0.01);
        EXPECT_NEAR(q.right.amplitude, 0.5, 0.01);
        EXPECT_GE(q.left.snrDb(), 50);
        EXPECT_GE(q.right.snrDb(), 50);
        EXPECT_GE(q.leftSeparationDb, 40);
        EXPECT_GE(q.rightSeparationDb, 40);
        EXPECT_TRUE(r.demodulator.station());
        EXPECT_TRUE(r.demodulator.stereo());
        r.run(2.5);  // an RDS letter counts once it has come twice
        EXPECT_EQ(r.demodulator.rds().stationName(), "TESTNAME");
        EXPECT_EQ(r.demodulator.rds().radioText(), "Hello from the test");
    }
}

TEST(FmDemodulator, StatusSettlesWithinFiftyMillisecondsOfARetune) {
    Reception r({station(99.1), station(99.5, false)}, 1.024e6);
    const struct {
        double hz;
        bool station, stereo;
    } cases[] = {{99.1e6, true, true},  {99.5e6, true, false},  {99.3e6, false, false},
                 {99.15e6, true, true}, {99.0e6, false, false}, {100.1e6, false, false},
                 {99.1e6, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hz);
        r.tune(c.hz);
        EXPECT_FALSE(r.demodulator.measured());
        r.run(0.03);  // a scan step waits 50 ms; the device takes part of that to retune
        EXPECT_TRUE(r.demodulator.measured());
        EXPECT_EQ(r.demodulator.station(), c.station) << r.demodulator.cnrDb();
        EXPECT_EQ(r.demodulator.stereo(), c.stereo);
        EXPECT_EQ(r.demodulator.rds().stationName(), "") << "cleared by the retune";
    }
}

TEST(FmDemodulator, AWeakStationFallsBackToMonoAndSilenceReplacesNoise) {
    Reception weak({station(99.1)}, 1.024e6, 16);
    weak.tune(99.1e6);
    StereoQuality q = measure(weak.run(1.0), OUTPUT_RATE);
    EXPECT_TRUE(weak.demodulator.station());
    EXPECT_LT(std::fabs(q.leftSeparationDb), 3) << "both tones on both sides";
    EXPECT_LT(std::fabs(q.rightSeparationDb), 3);

    Reception none({}, 1.024e6);
    none.tune(99.1e6);
    std::vector<float> sound = none.run(0.5);
    EXPECT_FALSE(none.demodulator.station());
    EXPECT_EQ(soundStart(sound, 1e-6f), sound.size()) << "noise played between stations";
}

}  // namespace
