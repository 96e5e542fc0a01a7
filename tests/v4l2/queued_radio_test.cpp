// The V4L2 radio as the program drives it: its device calls on a thread of its own, so that the
// window goes on while a slow radio tunes, and the window never shows what was not measured at
// the frequency tuned now.

#include "v4l2/queued_radio.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <chrono>
#include <functional>
#include <thread>

#include "queued_radio_window.h"
#include "resources/resource_ids.h"
#include "v4l2/v4l2_module.h"

namespace {

using namespace std::chrono_literals;

TEST_F(QueuedRadioWindow, WhileTheRadioTunesTheWindowGoesOnAndTheLastTuneWins) {
    ASSERT_TRUE(ticksUntil([this] { return hears("KX ONE"); }));
    device->holdTunes();
    int tunesBefore = device->requests(VIDIOC_S_FREQUENCY);

    // Each of these would wait for the device if the window's thread made the tune.
    ASSERT_TRUE(dialog->enterFrequency("91.50"));
    // The first tune must already be with the device; while still queued it could itself give way
    // to a later one, and the count below would be one less.
    ASSERT_TRUE(ticksUntil([this] { return device->tunesWaiting() == 1; }));
    ASSERT_TRUE(dialog->enterFrequency("101.10"));
    ASSERT_TRUE(dialog->enterFrequency("99.90"));
    for (int i = 0; i < 3; ++i) {
        tick();
    }
    EXPECT_EQ(window.texts[ENT_FREQUENCY], "99.90");
    EXPECT_FALSE(dialog->statusMeasured());
    EXPECT_EQ(dialog->stationName(), "");
    EXPECT_EQ(radio->signalStrength(), std::nullopt);
    // The emulated device changes its frequency only when a held tune is released, so it still
    // stands at the 88.10 of the start.
    EXPECT_EQ(device->tunedHertz(), 88'100'000u) << "the first tune is still under way";

    device->releaseTunes();
    ASSERT_TRUE(ticksUntil([this] { return hears("KX THREE"); }));
    EXPECT_EQ(device->tunedHertz(), 99'900'000u);
    // The two are 91.50, already under way, and 99.90, the newest waiting.
    EXPECT_EQ(device->requests(VIDIOC_S_FREQUENCY) - tunesBefore, 2)
        << "101.10 gave way to 99.90 while it waited";
    // Masked to the two bits of interest: this station is mono and has a signal, so only
    // STATUS_MONO may remain.
    EXPECT_EQ(dialog->statusShown() & (STATUS_MONO | STATUS_NO_SIGNAL), STATUS_MONO);
}

TEST_F(QueuedRadioWindow, NothingIsShownAsMeasuredThatTheDeviceDidNotMeasureWhereItIsTuned) {
    const struct {
        const char* frequency;
        const char* name;
        std::uint64_t hertz;
    } tunes[] = {{"91.50", "KX TWO", 91'500'000},
                 {"88.10", "KX ONE", 88'100'000},
                 {"99.90", "KX THREE", 99'900'000}};
    for (const auto& tune : tunes) {
        SCOPED_TRACE(tune.frequency);
        ASSERT_TRUE(dialog->enterFrequency(tune.frequency));
        // Emptied after the tune is asked for, so every entry judged below was shown when the new
        // frequency was already wanted.
        shown.clear();
        ASSERT_TRUE(ticksUntil([this, &tune] { return hears(tune.name); }));
        for (const Shown& seen : shown) {
            // Until the new station is heard the name may be empty, but it may not be the one of
            // the station left behind.
            EXPECT_TRUE(seen.name.empty() || seen.name == tune.name) << seen.name;
            // A tick marked as measured must find the device already at the new frequency, for
            // example 91,500,000 Hz for 91.50. An unmeasured one must show mono and no signal, not
            // the earlier station's values.
            if (seen.measured) {
                EXPECT_EQ(seen.deviceHertz, tune.hertz) << "measured before the tune was made";
            } else {
                EXPECT_EQ(seen.status, STATUS_MONO | STATUS_NO_SIGNAL);
            }
        }
    }
}

TEST_F(QueuedRadioWindow, ATuneTheDeviceFailsIsToldAndHearsNothing) {
    ASSERT_TRUE(dialog->enterFrequency("91.50"));
    ASSERT_TRUE(ticksUntil([this] { return hears("KX TWO"); }));
    device->refuseTuningAsGone(true);
    ASSERT_TRUE(dialog->enterFrequency("99.90"));
    // A failed tune is an answer too: the status becomes measured, with no signal, instead of
    // staying open for ever. KX TWO was heard before, so the empty name below shows that it was
    // dropped.
    ASSERT_TRUE(ticksUntil([this] { return dialog->statusMeasured(); }));
    EXPECT_EQ(dialog->statusShown() & STATUS_NO_SIGNAL, STATUS_NO_SIGNAL);
    EXPECT_EQ(dialog->stationName(), "");
    EXPECT_NE(std::find_if(window.calls.begin(), window.calls.end(),
                           [](const std::string& call) {
                               return call.find("went away") != std::string::npos;
                           }),
              window.calls.end());
}

// Uses the queued radio without a window, so the held values are read straight from it: first what
// was asked, then what the device has.
TEST(QueuedRadio, AControlShowsWhatWasAskedUntilTheDeviceAnswersAndClosingMutesTheRadio) {
    RadioTestbed testbed;
    EmulatedRadio& device = testbed.add(slowRadio());
    QueuedRadio radio(std::make_unique<V4l2Radio>(device.devicePath()));
    ASSERT_EQ(radio.open(), "");
    ASSERT_TRUE(eventually([&] { return !radio.opening(); }));
    EXPECT_EQ(radio.displayName(), "Emulated FM Radio");
    EXPECT_EQ(radio.deviceNode(), device.devicePath());
    EXPECT_TRUE(radio.capabilities().rds);
    EXPECT_FALSE(device.muted());
    radio.setVolume(3);
    // Given as the level asked for, 3, while the device counts in its own range and ends at 15.
    EXPECT_EQ(radio.volumeHeld(), 3);
    EXPECT_TRUE(eventually([&] { return device.volume() == 15; }));

    // A tune the device holds keeps the refusal from coming before the window has looked.
    device.holdTunes();
    radio.tuneTo(9150);
    ASSERT_TRUE(eventually([&] { return device.tunesWaiting() == 1; }));
    // Refusing starts only once the tune is held, so the mute waits behind it and is refused after
    // the release.
    device.refuseControls(true);
    radio.setMuted(true);
    EXPECT_EQ(radio.mutedHeld(), true) << "what was asked, until the device answers";
    device.releaseTunes();
    // The device was not muted before, so the refused mute falls back to false, a known value and
    // not an empty one.
    EXPECT_TRUE(eventually([&] { return radio.mutedHeld() == false; }));
    EXPECT_NE(radio.takeProblem(), "") << "the refusal is told";
    // Closing mutes through the same controls, so they must be accepted again before the close.
    device.refuseControls(false);
    radio.close();
    // The close runs on after the call returns; finish waits for it, so the mute can be read
    // afterwards.
    v4l2Module().finish();
    EXPECT_TRUE(device.muted());
}

}  // namespace
