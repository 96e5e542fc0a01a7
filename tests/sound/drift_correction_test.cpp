#include "sound/drift_correction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace {

constexpr unsigned RATE = 48000;
constexpr std::size_t READ = RATE / 100;  // the sound card takes 10 ms at a time
constexpr std::size_t FLOOR = RATE / 100;
constexpr std::size_t CEILING = RATE * 6 / 100;

// A busy machine: every `everySeconds` the producer is late by `lateSeconds` and then catches up
// at once, as a thread that was not scheduled does.
struct Load {
    double everySeconds = 0;
    double lateSeconds = 0;
};

// What upsets the queue once: more queued at the start than the band holds (a producer that came
// late and caught up at once), and a one-off surge of `surgeSeconds` at `surgeAt` seconds.
struct Upset {
    double startSeconds = 0;
    double surgeAt = -1;
    double surgeSeconds = 0;
};

struct Course {
    bool ranDry = false;
    std::size_t highest = 0;
    double factor = 1;        // at the end
    double meanFactor = 0;    // over the last tenth of the time
    double farthest = 0;      // the largest distance of the factor from 1 at any time
    double largestStep = 0;   // the largest change of the factor within one second
    double settledFarthest = 0;  // the largest distance of the factor from 1 after ten minutes
    // Seen as the correction sees it, the median of the last ten lows of a fifth of a second:
    int exits = 0;   // how often it left the band a minute after the start or the surge
    int swings = 0;  // how often it went from beyond one edge to beyond the other
};

// A producer whose clock runs `drift` fast (negative: slow) against the sound card's, delivering
// in bursts of `burstFrames`, and a consumer reading 10 ms at a time, over `seconds`.
Course simulate(double drift, std::size_t burstFrames, double seconds, Load load = {},
                Upset upset = {}) {
    DriftCorrection correction(RATE);
    Course course;
    // Playback begins with the lows 10 ms above the band's floor, and enough more queued to last
    // until the first burst and through a late producer; the band lies as much higher: the
    // cushion of a machine with such a load.
    auto lateFrames = static_cast<std::size_t>(load.lateSeconds * RATE);
    double queued = static_cast<double>(FLOOR + RATE / 100 + READ + burstFrames + lateFrames) +
                    upset.startSeconds * RATE;
    std::size_t floor = FLOOR + lateFrames, ceiling = CEILING + lateFrames;
    double owed = 0, held = 0;
    course.highest = static_cast<std::size_t>(queued);
    double secondAgo = 1;
    const auto reads = static_cast<std::size_t>(seconds * 100);
    const auto readsBetweenLoads = static_cast<std::size_t>(load.everySeconds * 100);
    const auto readsLate = static_cast<std::size_t>(load.lateSeconds * 100);
    const auto surgeRead = static_cast<std::size_t>(upset.surgeAt * 100);
    const auto watchFrom = static_cast<std::size_t>((std::max(upset.surgeAt, 0.0) + 60) * 100);
    std::array<std::size_t, 10> lows{};
    std::size_t partLow = SIZE_MAX, parts = 0;
    int side = 0, lastEdge = 0;
    for (std::size_t read = 0; read < reads; ++read) {
        double factor = correction.producerFactor();
        if (read >= 60000) {
            course.settledFarthest = std::max(course.settledFarthest, std::fabs(factor - 1));
        }
        if (read >= reads - reads / 10) {
            course.meanFactor += factor / static_cast<double>(reads / 10);
        }
        course.farthest = std::max(course.farthest, std::fabs(factor - 1));
        if (read % 100 == 0) {
            course.largestStep = std::max(course.largestStep, std::fabs(factor - secondAgo));
            secondAgo = factor;
        }
        owed += static_cast<double>(READ) * (1 + drift) * factor;
        while (owed >= static_cast<double>(burstFrames)) {
            owed -= static_cast<double>(burstFrames);
            held += static_cast<double>(burstFrames);
        }
        bool late = readsBetweenLoads > 0 && read % readsBetweenLoads < readsLate;
        if (!late) {
            queued += held;
            held = 0;
        }
        if (upset.surgeAt >= 0 && read == surgeRead) {
            queued += upset.surgeSeconds * RATE;
        }
        course.highest = std::max(course.highest, static_cast<std::size_t>(queued));
        if (queued < READ) {
            course.ranDry = true;
            return course;
        }
        queued -= READ;
        correction.afterRead(static_cast<std::size_t>(queued), READ, floor, ceiling);
        partLow = std::min(partLow, static_cast<std::size_t>(queued));
        if (read % 20 == 19) {
            lows[parts++ % lows.size()] = std::exchange(partLow, SIZE_MAX);
            std::array<std::size_t, 10> sorted = lows;
            std::nth_element(sorted.begin(), sorted.begin() + 5, sorted.end());
            int now = parts < lows.size() ? 0 : sorted[5] < floor ? -1 : sorted[5] > ceiling ? 1 : 0;
            course.exits += now != 0 && side == 0 && read >= watchFrom;
            course.swings += now != 0 && lastEdge != 0 && now != lastEdge;
            lastEdge = now != 0 ? now : lastEdge;
            side = now;
        }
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
        EXPECT_FALSE(course.ranDry);
        EXPECT_LT(course.highest, CEILING + READ + c.burstFrames + RATE * 2 / 100);
        EXPECT_NEAR(course.meanFactor, 1 / (1 + c.drift), 3e-5);
    }
}

// Equal clocks: whatever the load does to the queue for a moment, the pitch stays exact.
TEST(DriftCorrection, ALateProducerOnEqualClocksNeverMovesThePitch) {
    const Load loads[] = {
        {},                 // a quiet machine
        {2.0, 0.030},       // a short stall every other second
        {0.5, 0.040},       // stalls twice a second that nearly empty the queue
        {7.0, 0.150},       // a long one now and then
    };
    for (const Load& load : loads) {
        SCOPED_TRACE(testing::Message() << load.lateSeconds << " s late every " << load.everySeconds
                                        << " s");
        for (std::size_t burstFrames : {RATE / 200, RATE * 55 / 1000}) {
            Course course = simulate(0, burstFrames, 600, load);
            EXPECT_FALSE(course.ranDry);
            EXPECT_EQ(course.farthest, 0.0);
        }
    }
}

TEST(DriftCorrection, FollowsATrueDriftThroughTheLoad) {
    for (double drift : {100e-6, -100e-6}) {
        SCOPED_TRACE(drift);
        Course course = simulate(drift, RATE / 200, 3600, {2.0, 0.030});
        EXPECT_FALSE(course.ranDry);
        EXPECT_NEAR(course.meanFactor, 1 / (1 + drift), 3e-5);
    }
}

// What a late start or a surge of the queue teaches must not outlast it: with equal clocks the
// pitch comes back to exact and the queue stays where it was brought, rather than walking to the
// other edge and back for ever.
TEST(DriftCorrection, AnUpsetOnEqualClocksLeavesNothingBehind) {
    const struct {
        Load load;
        Upset upset;
    } cases[] = {
        {{}, {0.045}},                // the lows start 5 ms above the band
        {{2.0, 0.030}, {0.045}},
        {{0.5, 0.040}, {0.045}},
        {{}, {0, 300, 0.045}},        // a surge long after the start
        {{7.0, 0.150}, {0, 300, 0.045}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.load.lateSeconds << " s late every "
                                        << c.load.everySeconds << " s, " << c.upset.startSeconds
                                        << " s more at the start, " << c.upset.surgeSeconds
                                        << " s more at " << c.upset.surgeAt << " s");
        for (std::size_t burstFrames : {RATE / 200, RATE * 55 / 1000}) {
            Course course = simulate(0, burstFrames, 1800, c.load, c.upset);
            EXPECT_FALSE(course.ranDry);
            EXPECT_LE(course.settledFarthest, 3e-6);
            EXPECT_EQ(course.factor, 1.0);
            EXPECT_EQ(course.exits, 0);
            EXPECT_EQ(course.swings, 0);
        }
    }
}

// A real crystal's drift through the load: measured, not hunted, so the queue never leaves its
// band and the pitch is right within a few parts per million.
TEST(DriftCorrection, LocksOntoADriftWithoutHunting) {
    const Load loads[] = {{2.0, 0.030}, {0.5, 0.040}};
    for (double drift : {200e-6, -200e-6}) {
        for (const Load& load : loads) {
            for (std::size_t burstFrames : {RATE / 200, RATE * 55 / 1000}) {
                SCOPED_TRACE(testing::Message() << "drift " << drift << ", " << load.lateSeconds
                                                << " s late every " << load.everySeconds
                                                << " s, bursts of " << burstFrames);
                Course course = simulate(drift, burstFrames, 1800, load);
                EXPECT_FALSE(course.ranDry);
                EXPECT_EQ(course.exits, 0);
                EXPECT_EQ(course.swings, 0);
                EXPECT_NEAR(course.meanFactor, 1 / (1 + drift), 5e-6);
            }
        }
    }
}

TEST(DriftCorrection, MovesThePitchNoFasterThanItsSlewAndNoFurtherThanItsLimit) {
    Course fast = simulate(0.02, RATE / 200, 120);
    EXPECT_DOUBLE_EQ(fast.factor, 1 - DriftCorrection::MAX_CORRECTION);
    EXPECT_LE(fast.largestStep, DriftCorrection::MAX_SLEW * 1.001);
    Course slow = simulate(-0.02, RATE / 200, 120);
    EXPECT_TRUE(slow.ranDry);
}

TEST(DriftCorrection, ARestartKeepsWhatWasLearntOfTheClocks) {
    DriftCorrection correction(RATE);
    // A queue that keeps running 5 ms above its band: the producer is told to slow down.
    for (int read = 0; read < 6000; ++read) {
        correction.afterRead(CEILING + RATE / 200, READ, FLOOR, CEILING);
    }
    EXPECT_LT(correction.producerFactor(), 1);
    // Back in the band: what stays is the correction for the clocks, restart or not.
    for (int read = 0; read < 3000; ++read) {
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
