/*
 * Saves recording timers to a profile on disk and expects the same list back, with an empty list
 * both before the first save and after saving none.
 */
#include "shell/recording_timer_store.h"

#include <gtest/gtest.h>

#include "support/temporary_directory.h"

namespace {

TEST(RecordingTimerStore, timersComeBackAsSavedAndOnlyWholeOnesAreRead) {
    TemporaryDirectory folder;
    ProfileStore profile(folder.path() / "profile.sqlite");
    EXPECT_TRUE(loadRecordingTimers(profile).empty());
    std::vector<RecordingTimer> timers = {{1714572000, 5400, 9910, 0}, {-1, 60, 0, 12}};
    ASSERT_EQ(saveRecordingTimers(profile, timers), "");
    EXPECT_EQ(loadRecordingTimers(profile), timers);

    // A value cut short, or one another program wrote, never yields a partial timer.
    ProfileEntry cut{"TIMERS", std::vector<std::uint8_t>(17 + 9, 0xFF)};
    // The 26 bytes are enough for one timer and part of a second, so just the first is expected
    // back.
    ASSERT_EQ(profile.writeEntries("KXTUNE", {&cut, 1}), "");
    std::vector<RecordingTimer> read = loadRecordingTimers(profile);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].seconds, 0xFFFFFFFFu);
    ASSERT_EQ(saveRecordingTimers(profile, {}), "");
    EXPECT_TRUE(loadRecordingTimers(profile).empty());
}

}  // namespace
