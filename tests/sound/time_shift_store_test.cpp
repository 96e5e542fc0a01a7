#include "sound/time_shift_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <vector>

#include "time_shift_fixtures.h"
#include "support/small_file_system.h"
#include "support/temporary_directory.h"

namespace {

// Frames numbered from `first`: frame n holds n on the left and -n on the right, exactly as the
// store's 16 bits keep them.
std::vector<float> numbered(int first, int count) {
    std::vector<float> frames;
    for (int n = first; n < first + count; ++n) {
        frames.push_back(static_cast<float>(n) * STEP);
        frames.push_back(static_cast<float>(-n) * STEP);
    }
    return frames;
}

// The frame numbers of what the store gives back; a frame that is not a numbered one reads -1.
std::vector<int> numbers(const std::vector<float>& frames) {
    std::vector<int> result;
    for (std::size_t i = 0; i + 1 < frames.size(); i += 2) {
        int n = static_cast<int>(std::lround(frames[i] / STEP));
        result.push_back(std::lround(frames[i + 1] / STEP) == -n ? n : -1);
    }
    return result;
}

// What a player hears of the next `frames`: it takes again whatever the disk has not yet given,
// as the sound thread does block after block; beyond what was appended, silence.
std::vector<int> taken(TimeShiftStore& store, int frames) {
    std::vector<float> out(static_cast<std::size_t>(frames) * 2, 99.0f);
    std::size_t due = std::min<std::uint64_t>(static_cast<std::uint64_t>(frames), store.delay());
    std::size_t given = 0;
    EXPECT_TRUE(eventually([&] {
        given += store.take(std::span(out).subspan(given * 2));
        return given == due;
    })) << "the disk never gave back frame " << given << " of " << due;
    return numbers(out);
}

// Appends as a radio does, a block at a time, each once the disk has caught up with the last.
void appendCaughtUp(TimeShiftStore& store, int first, int count, int block) {
    for (int n = first; n < first + count; n += block) {
        ASSERT_TRUE(store.append(numbered(n, std::min(block, first + count - n))));
        ASSERT_TRUE(eventually([&] { return store.backlog() == 0; }));
    }
}

class TimeShiftStoreTest : public testing::Test {
protected:
    // A store that keeps `memory` frames in memory; by default all it keeps.
    std::unique_ptr<TimeShiftStore> openStore(std::uint64_t frames, std::size_t memory = 0) {
        std::string problem;
        auto store = TimeShiftStore::open(folder.path().string(), frames,
                                          memory != 0 ? memory : frames, problem);
        EXPECT_EQ(problem, "");
        return store;
    }

    TemporaryDirectory folder;
};

TEST_F(TimeShiftStoreTest, GivesBackWhatWasAppendedInOrderAcrossTheWrapOfItsFile) {
    auto store = openStore(12);
    ASSERT_TRUE(store);
    // Seven frames in, seven out, four behind: pieces cross the file's end again and again.
    ASSERT_TRUE(store->append(numbered(1, 4)));
    int next = 5;
    for (int round = 0; round < 9; ++round, next += 7) {
        ASSERT_TRUE(store->append(numbered(next, 7)));
        EXPECT_EQ(taken(*store, 7), range(next - 4, 7)) << "round " << round;
        EXPECT_EQ(store->delay(), 4u);
    }
    EXPECT_FALSE(store->capped());
}

TEST_F(TimeShiftStoreTest, KeepsNoMoreThanItsLengthAndSaysSo) {
    auto store = openStore(10);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->append(numbered(1, 8)));
    EXPECT_FALSE(store->capped());
    ASSERT_TRUE(store->append(numbered(9, 17)));
    EXPECT_TRUE(store->capped());
    EXPECT_EQ(store->delay(), 10u) << "the delay is capped at the store's length";
    EXPECT_EQ(taken(*store, 10), range(16, 10)) << "the newest ten are kept";
    EXPECT_EQ(store->delay(), 0u);
    EXPECT_EQ(taken(*store, 3), std::vector<int>({0, 0, 0})) << "nothing more: silence";
}

TEST_F(TimeShiftStoreTest, PlaysFromAsFarBackAsAskedOrAsIsKept) {
    struct Case {
        std::uint64_t asked;
        int firstHeard;
        std::uint64_t delay;
    };
    // Two frames more push a full store on by two.
    for (const Case& c : {Case{0, 26, 0}, Case{3, 23, 3}, Case{10, 18, 10}, Case{500, 18, 10}}) {
        auto store = openStore(10);
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->append(numbered(1, 25)));
        store->setDelay(c.asked);
        EXPECT_EQ(store->delay(), c.delay) << "asked " << c.asked;
        ASSERT_TRUE(store->append(numbered(26, 2)));
        EXPECT_EQ(taken(*store, 2), range(c.firstHeard, 2)) << "asked " << c.asked;
    }
}

TEST_F(TimeShiftStoreTest, BeginsAnewWhenClearedAndLeavesNoFileBehind) {
    auto store = openStore(10);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->append(numbered(1, 25)));
    store->clear();
    EXPECT_EQ(store->delay(), 0u);
    EXPECT_FALSE(store->capped());
    ASSERT_TRUE(store->append(numbered(100, 3)));
    EXPECT_EQ(taken(*store, 3), range(100, 3));
    EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "the file has no name";
}

TEST_F(TimeShiftStoreTest, SaysWhyWhenItsFolderCannotTakeAFile) {
    std::string file = (folder.path() / "plain").string();
    std::ofstream(file) << "not a folder";
    for (const std::string& where : {(folder.path() / "missing").string(), file}) {
        std::string problem;
        EXPECT_EQ(TimeShiftStore::open(where, 10, 10, problem), nullptr) << where;
        EXPECT_NE(problem.find("Live radio cannot be paused"), std::string::npos) << problem;
        EXPECT_NE(problem.find(where), std::string::npos) << problem;
        EXPECT_NE(problem.find("plays on live"), std::string::npos) << problem;
    }
}

TEST_F(TimeShiftStoreTest, KeepsLoudSoundWithinFullScale) {
    auto store = openStore(4);
    ASSERT_TRUE(store);
    std::vector<float> loud = {1.7f, -3.0f, 0.5f, -0.25f};
    ASSERT_TRUE(store->append(loud));
    std::vector<float> out(4);
    ASSERT_EQ(store->take(out), 2u);
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[1], -1.0f);
    EXPECT_NEAR(out[2], 0.5f, STEP);
    EXPECT_NEAR(out[3], -0.25f, STEP);
}

// A store of 1000 frames with 64 in memory: most of what is played back comes from its file.
constexpr std::uint64_t ON_DISK = 1000;
constexpr std::size_t IN_MEMORY = 64;
constexpr int BLOCK = 16;

TEST_F(TimeShiftStoreTest, ReadsBackFromItsFileWhatMemoryNoLongerHolds) {
    struct Case {
        std::uint64_t asked;
        int firstHeard;
        int heard;
    };
    // 2600 frames wrap the file twice and more; the newest 64 are in memory as well.
    for (const Case& c : {Case{64, 2537, 64}, Case{300, 2301, 300}, Case{1000, 1601, 1000},
                          Case{5000, 1601, 1000}}) {
        auto store = openStore(ON_DISK, IN_MEMORY);
        ASSERT_TRUE(store);
        appendCaughtUp(*store, 1, 2600, BLOCK);
        store->setDelay(c.asked);
        EXPECT_EQ(taken(*store, c.heard), range(c.firstHeard, c.heard)) << "asked " << c.asked;
    }
}

TEST_F(TimeShiftStoreTest, PlaysOnBehindLiveFromItsFileWithoutAFrameLostOrAdded) {
    auto store = openStore(ON_DISK, IN_MEMORY);
    ASSERT_TRUE(store);
    // Paused for 500 frames, then one block in and one out: always 500 behind, beyond memory.
    appendCaughtUp(*store, 1, 500, BLOCK);
    for (int b = 0; b < 100; ++b) {
        appendCaughtUp(*store, 501 + b * BLOCK, BLOCK, BLOCK);
        ASSERT_EQ(taken(*store, BLOCK), range(1 + b * BLOCK, BLOCK)) << "block " << b;
    }
    EXPECT_EQ(store->delay(), 500u);
    store->setDelay(900);
    EXPECT_EQ(taken(*store, BLOCK), range(2101 - 900, BLOCK)) << "further back in the file";
    store->setDelay(20);
    EXPECT_EQ(taken(*store, 20), range(2101 - 20, 20)) << "from memory";
}

TEST_F(TimeShiftStoreTest, ClearedKeepsNothingOfTheLastInItsFile) {
    auto store = openStore(ON_DISK, IN_MEMORY);
    ASSERT_TRUE(store);
    appendCaughtUp(*store, 1, 700, BLOCK);
    store->clear();
    appendCaughtUp(*store, 5001, 300, BLOCK);
    store->setDelay(1000);
    EXPECT_EQ(store->delay(), 300u);
    EXPECT_EQ(taken(*store, 300), range(5001, 300));
}

TEST_F(TimeShiftStoreTest, OnAFullDiskTakesNoMoreAndKeepsWhatItHadReadable) {
    // 64 KiB hold 16384 frames; 4096 more wait in memory when the disk says no.
    std::string told = onSmallFileSystem(folder.path().string(), 64 * 1024, [](const std::string& disk) {
        std::string problem;
        auto store = TimeShiftStore::open(disk, 100000, 4096, problem);
        if (!store) {
            return problem;
        }
        int next = 1;
        while (store->append(numbered(next, 256))) {
            next += 256;
            eventually([&] { return store->backlog() == 0 || store->errorNumber() != 0; });
            if (next > 100000) {
                return std::string("the disk never filled");
            }
        }
        std::string report = TimeShiftStore::describe(store->errorNumber());
        store->setDelay(UINT64_MAX);
        int kept = static_cast<int>(store->delay());
        report += "; " + std::to_string(next - 1 - kept) + " frames appended not kept";
        report += taken(*store, kept) == range(1, kept) ? ", read back exactly" : ", read back garbled";
        return report + (kept >= 16384 ? "" : ", too few kept: " + std::to_string(kept));
    });
    if (told.starts_with("unavailable")) {
        GTEST_SKIP() << told;
    }
    EXPECT_EQ(told, "No space left on device; 0 frames appended not kept, read back exactly");
}

}  // namespace
