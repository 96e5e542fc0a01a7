/*
 * Drives the pausing of live sound through its whole course: pause, resume, move back, go live,
 * and the cases where the store is full or cannot be kept. Programme feeds in numbered frames, ten
 * to a block, and returns the numbers that come out, so each expectation names the exact frames
 * heard. A block goes in even while paused, which is why the live position moves on with every
 * play.
 */
#include "sound/time_shift.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "time_shift_fixtures.h"
#include "support/small_file_system.h"
#include "support/temporary_directory.h"

namespace {

// At one frame a second the store keeps 1800 frames, so its bound is within a test's reach.
constexpr unsigned RATE = 1;
// 1800 frames at one a second are the 30 minutes that the notice speaks of.
constexpr int LENGTH = 1800;

class TimeShiftTest : public testing::Test {
protected:
    // The folder is looked up when pausing, so this must be set before a test's first pause.
    void SetUp() override { setenv("TMPDIR", folder.path().c_str(), 1); }
    void TearDown() override { unsetenv("TMPDIR"); }

    TemporaryDirectory folder;
    TimeShift shift;
    Programme programme{shift};
};

TEST_F(TimeShiftTest, PausedIsSilentAndPlaysOnFromWherePausedTillLive) {
    EXPECT_EQ(programme.play(2), range(1, 20)) << "live passes untouched";
    ASSERT_EQ(shift.pause(RATE), "");
    EXPECT_TRUE(shift.paused());
    EXPECT_EQ(programme.play(5), std::vector<int>(50, 0));
    EXPECT_EQ(shift.framesBehindLive(), 50u);
    shift.resume();
    EXPECT_FALSE(shift.paused());
    EXPECT_TRUE(shift.shifted());
    // Frames 1-20 were heard live and 21-70 went by in silence; now 71-100 go in while 21-50 come
    // out, so the delay stays 50.
    EXPECT_EQ(programme.play(3), range(21, 30)) << "on from the first frame not heard";
    EXPECT_EQ(shift.framesBehindLive(), 50u) << "the delay is kept";
    shift.goLive();
    EXPECT_FALSE(shift.shifted());
    EXPECT_EQ(shift.framesBehindLive(), 0u);
    EXPECT_EQ(programme.play(1), range(101, 10)) << "a jump to what is received now";

    ASSERT_EQ(shift.pause(RATE), "");
    programme.play(2);
    shift.resume();
    // The two silent blocks were 111-130. Had the first pause's frames remained, an older number
    // would come out.
    EXPECT_EQ(programme.play(1), range(111, 10)) << "a new pause keeps nothing of the last";
}

TEST_F(TimeShiftTest, MovesWithinWhatIsKept) {
    ASSERT_EQ(shift.pause(RATE), "");
    programme.play(10);
    shift.resume();
    shift.playBehindLive(30);
    // Frames 1-100 are in when the delay is set, so the next one heard is 100 - 30 + 1 = 71.
    EXPECT_EQ(programme.play(1), range(71, 10)) << "30 behind frames 101-110, received now";
    EXPECT_EQ(shift.framesBehindLive(), 30u);
    shift.playBehindLive(1000000);
    EXPECT_EQ(programme.play(1), range(1, 10)) << "back to the first frame kept, no further";
    EXPECT_EQ(shift.framesBehindLive(), 110u);
}

TEST_F(TimeShiftTest, APauseLongerThanTheStoreKeepsItsNewestAndSaysSoOnce) {
    ASSERT_EQ(shift.pause(RATE), "");
    // 180 blocks of ten fill the 1800 frames exactly; the seven blocks after them push out the
    // oldest 70.
    programme.play(LENGTH / 10);
    EXPECT_EQ(shift.takeNotice(), "") << "full, nothing lost yet";
    programme.play(7);
    EXPECT_EQ(shift.framesBehindLive(), static_cast<std::uint64_t>(LENGTH));
    std::string notice = shift.takeNotice();
    EXPECT_NE(notice.find("paused for 30 minutes"), std::string::npos) << notice;
    programme.play(20);
    EXPECT_EQ(shift.takeNotice(), "") << "told twice";
    shift.resume();
    // 2070 frames have gone in, so next() is 2071. With one more block the newest 1800 are
    // 281-2080, and 281 is heard first.
    int oldestKept = programme.next() + 10 - LENGTH;  // once the next block is in
    EXPECT_EQ(programme.play(1), range(oldestKept, 10));
}

TEST_F(TimeShiftTest, WithoutATemporaryFolderSaysWhyAndStaysLive) {
    std::string missing = (folder.path() / "gone").string();
    setenv("TMPDIR", missing.c_str(), 1);
    std::string problem = shift.pause(RATE);
    EXPECT_NE(problem.find(missing), std::string::npos) << problem;
    EXPECT_FALSE(shift.paused());
    EXPECT_FALSE(shift.shifted());
    EXPECT_EQ(programme.play(1), range(1, 10));
    // Neither call may disturb the live sound when no pause took hold.
    shift.resume();
    shift.goLive();
    EXPECT_EQ(programme.play(1), range(11, 10));
}

TEST_F(TimeShiftTest, ADiskThatFillsIsToldOnceAndTheRadioPlaysLiveAgain) {
    // At 100 frames a second the store's file would grow to 720 KB; the disk holds 64 KiB.
    std::string told = onSmallFileSystem(folder.path().string(), 64 * 1024, [](const std::string&) {
        // The outcome is returned as one string, with a remark added for each thing that went
        // wrong, so a single comparison outside checks them all.
        TimeShift shift;
        Programme programme(shift);
        if (std::string problem = shift.pause(100); !problem.empty()) {
            return problem;
        }
        std::string notice;
        eventually([&] {
            programme.play(100);
            notice = shift.takeNotice();
            // The frame bound ends the loop even if no notice comes.
            return !notice.empty() || programme.next() > 200000;
        });
        // Taken before play, which advances it. Programme's numbers start again at 30000, hence
        // the remainder.
        int next = programme.next();
        bool live = programme.play(1) == range(next % 30000, 10) && !shift.shifted();
        return notice + (live ? "" : " (not live)") + (shift.takeNotice().empty() ? "" : " (told twice)");
    });
    if (told.starts_with("unavailable")) {
        GTEST_SKIP() << told;
    }
    EXPECT_EQ(told, "The paused programme could not be kept (No space left on device): the radio "
                    "plays live again.");
}

}  // namespace
