/*
 * Checks that a bounded queue of samples hands on what was written, in order and without loss.
 * Rising numbers serve as samples, so that a lost, repeated or swapped one shows as a mismatch.
 * The first two tests run on one thread, and the last has a writer and a reader share the ring.
 */
#include "sound/sample_ring.h"

#include <gtest/gtest.h>

#include <numeric>
#include <thread>
#include <vector>

namespace {

TEST(SampleRing, KeepsOrderAcrossTheWrap) {
    SampleRing ring(8);
    std::vector<float> out(8);
    float next = 0, expected = 0;
    // Five in and five out of eight slots shift the start each round: the second round holds
    // samples 5 to 9 and so crosses the end.
    for (int round = 0; round < 20; ++round) {
        std::vector<float> in(5);
        std::iota(in.begin(), in.end(), next);
        ASSERT_EQ(ring.write(in), 5u);
        next += 5;
        ASSERT_EQ(ring.read(std::span(out).first(5)), 5u);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(out[i], expected++);
        }
    }
    EXPECT_EQ(ring.size(), 0u);
}

TEST(SampleRing, AFullRingTakesOnlyWhatFitsAndAnEmptyOneGivesNothing) {
    SampleRing ring(6);  // rounded up to 8
    EXPECT_EQ(ring.capacity(), 8u);
    std::vector<float> in(10, 1.0f), out(10);
    EXPECT_EQ(ring.write(in), 8u);
    EXPECT_EQ(ring.write(in), 0u);
    EXPECT_EQ(ring.discard(3), 3u);
    EXPECT_EQ(ring.read(out), 5u);
    EXPECT_EQ(ring.read(out), 0u);
    EXPECT_EQ(ring.discard(3), 0u);
}

TEST(SampleRing, AWriterAndAReaderOnTwoThreadsLoseAndRepeatNothing) {
    SampleRing ring(1024);
    constexpr int COUNT = 300'000;
    std::thread writer([&] {
        // Pieces of 37 and 53 do not divide 1024, so they meet the wrap at changing places.
        float chunk[37];
        int next = 0;
        while (next < COUNT) {
            int n = std::min<int>(37, COUNT - next);
            for (int i = 0; i < n; ++i) {
                chunk[i] = static_cast<float>((next + i) % 1000000);
            }
            std::size_t written = ring.write(std::span(chunk, static_cast<std::size_t>(n)));
            if (written == 0) {
                std::this_thread::yield();
            }
            // A nearly full ring may take part of a chunk; moving on by what it took sends the
            // rest again.
            next += static_cast<int>(written);
        }
    });
    float chunk[53];
    int received = 0;
    bool inOrder = true;
    while (received < COUNT) {
        std::size_t n = ring.read(chunk);
        if (n == 0) {
            std::this_thread::yield();
        }
        for (std::size_t i = 0; i < n; ++i) {
            inOrder = inOrder &&
                      chunk[i] == static_cast<float>((received + static_cast<int>(i)) % 1000000);
        }
        received += static_cast<int>(n);
    }
    writer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(ring.size(), 0u);
}

}  // namespace
