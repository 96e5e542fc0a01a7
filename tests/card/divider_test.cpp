/*
 * Checks dividerFor() against the same division in extended precision, over the low range in full
 * and over samples of the rest, and against a whole-number rule for multiples of 5.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "card/radio_card.h"

namespace {

// The divider in floating point with a 64-bit mantissa, rounded to nearest, then truncated.
std::uint32_t extendedPrecisionDivider(std::uint32_t s) {
    static_assert(sizeof(long double) > sizeof(double), "needs a 64-bit mantissa");
    const long double divisor = static_cast<long double>(tuningStepMHz) * unitsPerMHz;
    return static_cast<std::uint32_t>(static_cast<long double>(s) / divisor);
}

TEST(Divider, MatchesExtendedPrecisionForEveryFrequencyTheWindowReaches) {
    std::uint32_t mismatches = 0;
    for (std::uint32_t s = 0; s <= 33'554'432; ++s) {
        mismatches += dividerFor(s) != extendedPrecisionDivider(s);
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST(Divider, MatchesExtendedPrecisionAcrossTheWhole32BitRange) {
    // The fixed seed gives the same samples on every run, so a mismatch can be repeated.
    std::mt19937 random(20261216);
    std::uint32_t mismatches = 0;
    for (int i = 0; i < 20'000'000; ++i) {
        std::uint32_t s = random();
        mismatches += dividerFor(s) != extendedPrecisionDivider(s);
    }
    for (std::uint32_t s = 0xffffffff; s > 0xffffffff - 1'000'000; --s) {
        mismatches += dividerFor(s) != extendedPrecisionDivider(s);
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST(Divider, OnGridFrequenciesLandOneBelowTwoFifths) {
    // For s = 10, two fifths are 4 and the divider must be 3. Doubling s stays far below 32 bits
    // here.
    for (std::uint32_t s = 5; s <= 33'554'432; s += 5) {
        ASSERT_EQ(dividerFor(s) + 1, 2 * s / 5) << s;
    }
}

}  // namespace
