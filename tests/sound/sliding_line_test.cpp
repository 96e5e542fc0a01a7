/*
 * Checks a least-squares line kept over the last N values against one computed from scratch. The
 * same levels go into the sliding line and a plain vector, which is cut to its newest N before the
 * two fits are compared. Two further tests use exact straight lines, where the slope is known and
 * the scatter is zero.
 */
#include "sound/sliding_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr std::size_t N = 40;

struct Reference {
    double slope, standardError;
};

// The textbook least-squares fit through `values`, taken afresh.
Reference fitAfresh(const std::vector<std::int64_t>& values) {
    auto n = static_cast<double>(values.size());
    double meanX = (n - 1) / 2, meanY = 0;
    for (std::int64_t v : values) {
        meanY += static_cast<double>(v) / n;
    }
    double sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        double dx = static_cast<double>(i) - meanX;
        sxx += dx * dx;
        sxy += dx * (static_cast<double>(values[i]) - meanY);
    }
    double slope = sxy / sxx, residuals = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        double e =
            static_cast<double>(values[i]) - meanY - slope * (static_cast<double>(i) - meanX);
        residuals += e * e;
    }
    // The standard error of the slope: two degrees of freedom go to slope and mean, so at least
    // three values are needed.
    return {slope, std::sqrt(residuals / (n - 2) / sxx)};
}

// A queue's level as the correction sees it: a climb, a sawtooth of bursts and now and then a dip.
std::int64_t level(std::size_t i) {
    // For example, level(53) is 5000000 + 1961 + 4 * 240 - 9000 = 4993921.
    return 5'000'000 + static_cast<std::int64_t>(i) * 37 + static_cast<std::int64_t>(i % 7) * 240 -
           (i % 53 == 0 ? 9000 : 0);
}

TEST(SlidingLine, FitsTheLastValuesAsAFreshFitWouldAfterLongSliding) {
    // Part filled, exactly full, one value dropped, then enough slides for accumulated rounding
    // errors to show.
    for (std::size_t added : {3, 17, 40, 41, 100'000}) {
        SCOPED_TRACE(added);
        SlidingLine<N> line;
        std::vector<std::int64_t> last;
        for (std::size_t i = 0; i < added; ++i) {
            line.add(level(i));
            last.push_back(level(i));
        }
        if (last.size() > N) {
            last.erase(last.begin(), last.end() - N);
        }
        ASSERT_EQ(line.count(), last.size());
        Reference expected = fitAfresh(last);
        auto fit = line.fit();
        EXPECT_NEAR(fit.slope, expected.slope, 1e-9 * std::fabs(expected.slope) + 1e-9);
        EXPECT_NEAR(fit.standardError, expected.standardError,
                    1e-6 * expected.standardError + 1e-9);
    }
}

TEST(SlidingLine, AStraightLineHasNoScatterAndWhatFallsOutIsTheOldest) {
    SlidingLine<N> line;
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(N); ++i) {
        // Nothing falls out while the first 40 values fill the line, so add returns an empty
        // result; the 41st pushes out the first, 1000.
        EXPECT_FALSE(line.add(1000 - 3 * i));
    }
    EXPECT_EQ(line.add(1000 - 3 * static_cast<std::int64_t>(N)), 1000);
    EXPECT_DOUBLE_EQ(line.fit().slope, -3);
    EXPECT_EQ(line.fit().standardError, 0);
}

TEST(SlidingLine, AClearedLineStartsAfresh) {
    SlidingLine<N> line;
    // Twice N values make the line slide before it is cleared, so leftover sums or a leftover
    // position would spoil the fit of the four values below.
    for (std::size_t i = 0; i < 2 * N; ++i) {
        line.add(level(i));
    }
    line.clear();
    EXPECT_EQ(line.count(), 0u);
    for (std::int64_t v : {7, 9, 11, 13}) {
        line.add(v);
    }
    EXPECT_DOUBLE_EQ(line.fit().slope, 2);
    EXPECT_EQ(line.fit().standardError, 0);
}

}  // namespace
