#include "sound/drift_correction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

namespace {

constexpr unsigned RATE = 48000;
constexpr std::size_t READ = RATE / 100;  // the sound card takes 10 ms at a time
constexpr std::size_t FLOOR = RATE / 100;
constexpr std::size_t CEILING = RATE * 6 / 100;

struct Course {
    std::size_t lowest = 0, highest = 0;
    double factor = 1;      // at the end
    double meanFactor = 0;  // over the last tenth of the time
};

// A producer whose clock runs `drift` fast (negative: slow) against the sound card's, delivering
// in bursts of `burstFrames`, and a consumer reading 10 ms at a time, over `seconds`.
Course simulate(double drift, std::size_t burstFrames, double seconds) {
    DriftCorrection correction(RATE);
    Course course;
    // Playback begins with enough queued to last until the first burst.
    double queued = static_cast<double>(FLOOR + READ + burstFrames), owed = 0;
    course.lowest = course.highest = static_cast<std::size_t>(queued);
    const auto reads = static_cast<std::size_t>(seconds * 100);
    for (std::size_t read = 0; read < reads; ++read) {
        if (read >= reads - reads / 10) {
            course.meanFactor += correction.producerFactor() / static_cast<double>(reads / 10);
        }
        owed += static_cast<double>(READ) * (1 + drift) * correction.producerFactor();
        while (owed >= static_cast<double>(burstFrames)) {
            owed -= static_cast<double>(burstFrames);
            queued += static_cast<double>(burstFrames);
        }
        course.highest = std::max(course.highest, static_cast<std::size_t>(queued));
        if (queued < READ) {
            course.lowest = 0;  // ran dry
            return course;
        }
        queued -= READ;
        course.lowest = std::min(course.lowest, static_cast<std::size_t>(queued));
        correction.afterRead(static_cast<std::size_t>(queued), READ, FLOOR, CEILING);
    }
    course.factor = correction.producerFactor();
    return course;
}

TEST(DriftCorrection, HoldsTheQueueInItsBandWhicheverClockIsFaster) {
    const struct {
        double drift;
        std::size_t burstFrames;
    } cases[] = {
        {100e-6, RATE / 200},       {-100e-6, RATE / 200},
        {0.0015, RATE / 200},       {-0.0015, RATE / 200},  // ten poor crystals' worth
        {250e-6, RATE * 55 / 1000}, {-250e-6, RATE * 55 / 1000},  // a stick's USB transfers
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "drift " << c.drift << ", bursts of " << c.burstFrames);
        // An hour: uncorrected, even 100 ppm would add or take 360 ms.
        Course course = simulate(c.drift, c.burstFrames, 3600);
        EXPECT_GT(course.lowest, 0u) << "the sound ran dry";
        EXPECT_LT(course.highest, CEILING + READ + c.burstFrames + RATE / 100);
        EXPECT_NEAR(course.meanFactor, 1 / (1 + c.drift), 2e-5);
    }
}

TEST(DriftCorrection, LeavesASteadyQueueAndItsPitchAlone) {
    for (std::size_t burstFrames : {RATE / 200, RATE * 55 / 1000}) {
        SCOPED_TRACE(burstFrames);
        Course course = simulate(0, burstFrames, 600);
        EXPECT_EQ(course.factor, 1.0);
    }
}

TEST(DriftCorrection, BeyondItsLimitItCorrectsAsFarAsItMayAndNoFurther) {
    Course fast = simulate(0.02, RATE / 200, 60);
    EXPECT_DOUBLE_EQ(fast.factor, 1 - DriftCorrection::MAX_CORRECTION);
    Course slow = simulate(-0.02, RATE / 200, 60);
    EXPECT_EQ(slow.lowest, 0u);
}

TEST(DriftCorrection, ARestartKeepsWhatWasLearntOfTheClocks) {
    DriftCorrection correction(RATE);
    // A queue that keeps running 5 ms above its band: the producer is told to slow down.
    for (int read = 0; read < 3000; ++read) {
        correction.afterRead(CEILING + RATE / 200, READ, FLOOR, CEILING);
    }
    EXPECT_EQ(correction.producerFactor(), 1 - DriftCorrection::MAX_CORRECTION);
    // Back in the band: what stays is the correction for the clocks, restart or not.
    for (int read = 0; read < 50; ++read) {
        correction.afterRead(FLOOR, READ, FLOOR, CEILING);
    }
    double learnt = correction.producerFactor();
    EXPECT_LT(learnt, 1);
    correction.restart();
    for (int read = 0; read < 200; ++read) {
        correction.afterRead(FLOOR, READ, FLOOR, CEILING);
    }
    EXPECT_EQ(correction.producerFactor(), learnt);
}

}  // namespace
