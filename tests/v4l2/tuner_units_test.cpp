/*
 * Checks the conversion from the program's frequencies, counted in steps of 10 kHz, to the three
 * units a V4L2 tuner may use. tunerUnitFor() picks the unit from the capability bits and
 * tunerUnitsFor() does the arithmetic. The results are compared with a floating-point calculation
 * over a wide range, with fixed values, and at the largest frequency the type can hold.
 */
#include "v4l2/tuner_units.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cmath>

namespace {

struct UnitCase {
    TunerUnit unit;
    long double hertz;  // one unit
};

constexpr UnitCase units[] = {
    {TunerUnit::sixtyTwoAndAHalfKilohertz, 62'500.0L},
    {TunerUnit::sixtyTwoAndAHalfHertz, 62.5L},
    {TunerUnit::oneHertz, 1.0L},
};

TEST(TunerUnits, TheCapabilityChoosesTheUnit) {
    EXPECT_EQ(tunerUnitFor(0), TunerUnit::sixtyTwoAndAHalfKilohertz);
    EXPECT_EQ(tunerUnitFor(V4L2_TUNER_CAP_STEREO | V4L2_TUNER_CAP_RDS),
              TunerUnit::sixtyTwoAndAHalfKilohertz);
    EXPECT_EQ(tunerUnitFor(V4L2_TUNER_CAP_LOW), TunerUnit::sixtyTwoAndAHalfHertz);
    EXPECT_EQ(tunerUnitFor(V4L2_TUNER_CAP_1HZ), TunerUnit::oneHertz);
    // With both bits set the finer unit wins, so the 1 Hz bit has to be tested before the low one.
    EXPECT_EQ(tunerUnitFor(V4L2_TUNER_CAP_1HZ | V4L2_TUNER_CAP_LOW), TunerUnit::oneHertz);
}

// Every frequency from 0 to beyond the fine steps' 108.00 MHz, in every unit, is the nearest
// whole unit, a half rounding up.
TEST(TunerUnits, EveryFrequencyOfTheBandRoundsToTheNearestUnit) {
    for (const UnitCase& c : units) {
        for (Frequency f = 0; f <= 20'000; ++f) {
            // The factor is a long double, so the product cannot wrap as an integer. In units of
            // 62.5 kHz this is f × 4/25, whose fraction is never exactly a half: the closest are
            // 0.48 and 0.52, well beyond any rounding error.
            long double exact = f * 10'000.0L / c.hertz;
            auto expected = static_cast<std::uint64_t>(std::floor(exact + 0.5L));
            ASSERT_EQ(tunerUnitsFor(f, c.unit), expected) << f << " in units of " << c.hertz;
        }
    }
}

TEST(TunerUnits, KnownValues) {
    const struct {
        Frequency f;
        TunerUnit unit;
        std::uint64_t units;
    } cases[] = {
        {8750, TunerUnit::sixtyTwoAndAHalfKilohertz, 1400},
        {8751, TunerUnit::sixtyTwoAndAHalfKilohertz, 1400},   // 1400.16
        {8753, TunerUnit::sixtyTwoAndAHalfKilohertz, 1400},   // 1400.48
        {8754, TunerUnit::sixtyTwoAndAHalfKilohertz, 1401},   // 1400.64
        {8755, TunerUnit::sixtyTwoAndAHalfKilohertz, 1401},   // 1400.8
        {10790, TunerUnit::sixtyTwoAndAHalfKilohertz, 1726},  // 1726.4
        {10800, TunerUnit::sixtyTwoAndAHalfKilohertz, 1728},
        {8750, TunerUnit::sixtyTwoAndAHalfHertz, 1'400'000},
        {10800, TunerUnit::sixtyTwoAndAHalfHertz, 1'728'000},
        {8750, TunerUnit::oneHertz, 87'500'000},
        {10790, TunerUnit::oneHertz, 107'900'000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tunerUnitsFor(c.f, c.unit), c.units) << c.f;
    }
}

// A stray stored value does not wrap around into the tuner's range.
TEST(TunerUnits, TheLargestFrequencyDoesNotWrap) {
    // In hertz this is 42,949,672,950,000, far beyond 32 bits, so the calculation needs 64. The
    // bound is 4294, while 108.00 MHz is only 1728 of the coarsest units.
    for (const UnitCase& c : units) {
        EXPECT_GT(tunerUnitsFor(0xffffffffu, c.unit), 0xffffffffu / 1'000'000u);
    }
    EXPECT_GT(tunerUnitsFor(0xffffffffu, TunerUnit::oneHertz), 0xffffffffull);
}

}  // namespace
