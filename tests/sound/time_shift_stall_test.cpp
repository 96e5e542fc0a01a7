#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "sound/time_shift.h"
#include "stalled_disk.h"
#include "support/temporary_directory.h"
#include "time_shift_fixtures.h"

namespace {

// At 100 frames a second the store keeps 65536 frames in memory and 180000 in its file.
constexpr unsigned RATE = 100;

// Whatever a test does, the disk is stalled at its start and goes on at its end.
class TimeShiftOnAStalledDisk : public testing::Test {
protected:
    void SetUp() override {
        setenv("TMPDIR", folder.path().c_str(), 1);
        stalledDisk::stall();
    }
    void TearDown() override {
        stalledDisk::goOn();
        unsetenv("TMPDIR");
    }

    TemporaryDirectory folder;
    TimeShift shift;
    Programme programme{shift};
};

TEST_F(TimeShiftOnAStalledDisk, PlaysPausedSoundBackFromMemoryFrameForFrameWithoutWaiting) {
    EXPECT_EQ(programme.play(2), range(1, 20));
    ASSERT_EQ(shift.pause(RATE), "");
    EXPECT_EQ(programme.play(300), std::vector<int>(3000, 0));
    ASSERT_TRUE(eventually([] { return stalledDisk::writesWaiting() == 1; }))
        << "the store's file is written as the sound is paused";
    shift.resume();
    EXPECT_EQ(programme.play(300), range(21, 3000));
    EXPECT_EQ(shift.framesBehindLive(), 3000u);
    EXPECT_EQ(shift.takeNotice(), "");
    // Still the first write: every block above went by while it waited.
    EXPECT_EQ(stalledDisk::writesWaiting(), 1) << "the sound waited for the disk";

    stalledDisk::goOn();
    EXPECT_EQ(programme.play(300), range(3021, 3000)) << "on behind live once the disk goes on";
    EXPECT_EQ(shift.takeNotice(), "");
}

TEST_F(TimeShiftOnAStalledDisk, OnceMemoryIsFullTellsTheDiskDidNotKeepUpAndPlaysLive) {
    ASSERT_EQ(shift.pause(RATE), "");
    std::string notice;
    ASSERT_TRUE(eventually([&] {
        programme.play(100);
        notice = shift.takeNotice();
        return !notice.empty();
    }));
    EXPECT_EQ(notice, "The paused programme could not be kept (the disk did not keep up): the "
                      "radio plays live again.");
    EXPECT_FALSE(shift.shifted());
    int next = programme.next();
    EXPECT_EQ(programme.play(1), range(next % 30000, 10)) << "live";
    EXPECT_EQ(stalledDisk::writesWaiting(), 1) << "the sound waited for the disk";

    // Once the disk goes on, a new pause keeps its sound again.
    stalledDisk::goOn();
    ASSERT_TRUE(eventually([] { return stalledDisk::writesWaiting() == 0; }));
    ASSERT_EQ(shift.pause(RATE), "");
    next = programme.next();
    programme.play(50);
    shift.resume();
    EXPECT_EQ(programme.play(50), range(next % 30000, 500));
    EXPECT_EQ(shift.takeNotice(), "");
}

}  // namespace
