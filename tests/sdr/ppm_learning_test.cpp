/*
 * Checks how PpmLearning turns carrier offsets into a stick's frequency error. A hearing is worth
 * the correction already applied less offset / tuned frequency in ppm, and the result is the
 * median over the stations, each counted once.
 */
#include "sdr/ppm_learning.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Hearing {
    double tunedHz;
    double offsetHz;
};

TEST(PpmLearning, TakesTheMedianOfTheStationsHeardOnTopOfTheCorrectionApplied) {
    // In the outvoted row the hearings are worth 150, 65.8 and 150 ppm. In the last row 1 Hz makes
    // a second station, so 100 and 200 average to 150.
    const struct {
        const char* what;
        double appliedPpm;
        std::vector<Hearing> hearings;
        double ppm;
    } cases[] = {
        // 150 ppm fast: at 100 MHz the carrier shows 15 kHz low.
        {"one station", 0, {{100e6, -15e3}}, 150},
        {"a slow stick", 0, {{90e6, 4.5e3}}, -50},
        {"residual after a correction", 140, {{100e6, -1e3}}, 150},
        {"a station 8 kHz off its channel is outvoted",
         0,
         {{88e6, -13.2e3}, {95e6, -14.25e3 + 8e3}, {104e6, -15.6e3}},
         150},
        {"a station heard again counts once, as last heard",
         0,
         {{100e6, 0}, {100e6, -15e3}, {100e6, -15e3}, {90e6, -13.5e3}},
         150},
        {"an even count averages the middle two", 0, {{100e6, -10e3}, {100e6 + 1, -20e3}}, 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PpmLearning learning(c.appliedPpm);
        for (const Hearing& h : c.hearings) {
            learning.heard(h.tunedHz, h.offsetHz);
        }
        // Stops the test before an empty result is dereferenced.
        ASSERT_TRUE(learning.ppm());
        EXPECT_NEAR(*learning.ppm(), c.ppm, 0.01);
    }
}

TEST(PpmLearning, KnowsNothingBeforeAStationAndForgetsTheLongestUnheardWhenFull) {
    PpmLearning learning(0);
    EXPECT_FALSE(learning.ppm());
    learning.heard(0, -15e3);  // no tuned frequency: no measure
    EXPECT_FALSE(learning.ppm());
    // A stick first heard wrongly on a few stations, then rightly on many more.
    for (std::size_t i = 0; i < PpmLearning::STATIONS / 2; ++i) {
        // 20 kHz high at 88 MHz is worth about -227 ppm.
        learning.heard(88e6 + i * 200e3, 20e3);
    }
    // Enough stations to fill the memory by themselves, so the wrong hearings have to go.
    for (std::size_t i = 0; i < PpmLearning::STATIONS; ++i) {
        double hz = 98e6 + i * 200e3;
        learning.heard(hz, -hz * 30e-6);
    }
    EXPECT_NEAR(*learning.ppm(), 30, 0.01);
}

}  // namespace
