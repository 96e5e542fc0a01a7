/*
 * Plays synthetic stations through FmDemodulator and judges the sound by tones fitted in each
 * channel, along with the status flags and RDS texts. A Reception holds the band and the
 * demodulator: tune() moves the band and resets the demodulator, and run() then feeds it 5 ms
 * blocks. Successive runs continue one stream, so settings can change in mid-play. measure() looks
 * only at the second half of a run, which leaves the first half for settling.
 */
#include "sdr/dsp/fm_demodulator.h"

#include <gtest/gtest.h>

#include <algorithm>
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
        // tune() sets the band a quarter of the input rate lower: at 2.4 MS/s to 98.5 MHz, which
        // puts the station at +600 kHz.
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
        // No reset comes between, so the decoder has had 3.5 s in all: at 1187.5 bits/s about 40
        // RDS groups of 104 bits.
        r.run(2.5);  // an RDS letter counts once it has come twice
        EXPECT_EQ(r.demodulator.rds().stationName(), "TESTNAME");
        EXPECT_EQ(r.demodulator.rds().radioText(), "Hello from the test");
    }
}

TEST(FmDemodulator, StatusSettlesWithinFiftyMillisecondsOfARetune) {
    Reception r({station(99.1), station(99.5, false)}, 1.024e6);
    // One Reception goes through all rows, so a status must owe nothing to the row before. 99.15
    // MHz is 50 kHz off a station and still counts as it, while 99.0 MHz, 100 kHz off, does not.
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

// A station pre-emphasised at 50 us, its 3 kHz tone against its 1 kHz one: played at 75 us
// the higher tone loses what the longer time constant takes beyond the shorter one.
TEST(FmDemodulator, TheDeemphasisChangesAtOnceByWhatItsTimeConstantSays) {
    Reception r({station(99.1, true, 1000, 3000)}, 1.024e6);
    r.tune(99.1e6);
    // Each call plays another half second and measures its last 0.25 s, well after a change of
    // time constant. The ratio cancels any gain common to both tones.
    auto highOverLowDb = [&] {
        StereoQuality q = measure(r.run(0.5), OUTPUT_RATE, 1000, 3000);
        return 20 * std::log10(q.right.amplitude / q.left.amplitude);
    };
    double at50 = highOverLowDb();
    r.demodulator.setDeemphasis(75e-6);
    double at75 = highOverLowDb();
    // Response of a first-order low-pass in dB: 3 kHz at 75 us gives x = 1.41, so about -4.8 dB.
    auto responseDb = [](double hz, double seconds) {
        double x = 2 * M_PI * hz * seconds;
        return -10 * std::log10(1 + x * x);
    };
    double expected =
        responseDb(3000, 75e-6) - responseDb(1000, 75e-6) - responseDb(3000, 50e-6) +
        responseDb(1000, 50e-6);
    EXPECT_NEAR(at75 - at50, expected, 0.15);  // about -1.55 dB
    r.demodulator.setDeemphasis(50e-6);
    EXPECT_NEAR(highOverLowDb(), at50, 0.05) << "and back";
}

TEST(FmDemodulator, ForcedMonoPlaysTheSameOnBothSidesOfAStereoStation) {
    Reception r({station(99.1)}, 1.024e6);
    r.tune(99.1e6);
    r.run(0.5);
    r.demodulator.setForcedMono(true);
    std::vector<float> sound = r.run(0.5);
    std::vector<float> left = channelOf(sound, 0), right = channelOf(sound, 1);
    float largestDifference = 0;
    // Only the second half is compared, as the switch to mono comes in mid-stream and may need
    // time to settle.
    for (std::size_t i = left.size() / 2; i < left.size(); ++i) {
        largestDifference = std::max(largestDifference, std::abs(left[i] - right[i]));
    }
    EXPECT_LT(largestDifference, 1e-6f);
    StereoQuality q = measure(sound, OUTPUT_RATE);
    EXPECT_NEAR(q.left.amplitude, 0.25, 0.01) << "half of each side's tone on both";
    EXPECT_NEAR(q.right.amplitude, 0.25, 0.01);

    r.demodulator.setForcedMono(false);
    q = measure(r.run(0.5), OUTPUT_RATE);
    EXPECT_GE(q.leftSeparationDb, 40) << "stereo again once let go";
}

}  // namespace
