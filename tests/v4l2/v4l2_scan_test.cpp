// Scans of the tuner window on V4L2 radios: the device's own seek where it has one, else steps
// that wait for a signal which climbs after each tune.

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <thread>

#include "emulated_tuner_window.h"
#include "resources/resource_ids.h"

namespace {

std::vector<EmulatedStation> band() {
    return {
        {8750, 0xffff, true, "FOOT FM", ""},
        {9170, 0xc000, true, "ROCK 917", ""},
        {9990, 0x2000, true, "", ""},  // too weak to count
        {10330, 0x8000, false, "", ""},
    };
}

struct V4l2Scan : EmulatedTunerWindow {
    void start(bool hardwareSeek, bool queued = false) {
        EmulatedRadioSetup setup;
        setup.stations = band();
        setup.settling = std::chrono::milliseconds(100);
        setup.hardwareSeek = hardwareSeek;
        EmulatedTunerWindow::start(setup, 9830, queued);
        window.holdSteps = true;
    }
};

TEST_F(V4l2Scan, TheDeviceSeeksRoundTheBandToTheNextStation) {
    start(true);
    const struct {
        Frequency from;
        std::uint16_t button;
        Frequency stop;
    } cases[] = {
        {9830, BTN_SCAN_UP, 10330},   // past the weak one
        {9830, BTN_SCAN_DOWN, 9170},
        {10330, BTN_SCAN_UP, 8750},   // round the top
        {8750, BTN_SCAN_DOWN, 10330}, // round the foot
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        SCOPED_TRACE(c.button);
        state.currentFrequency = c.from;
        dialog->retuneAndShow();
        int tunes = device->requests(VIDIOC_S_FREQUENCY);
        int seeks = device->seeksFound();
        scan(c.button);
        EXPECT_EQ(state.currentFrequency, c.stop);
        EXPECT_EQ(window.texts[ENT_FREQUENCY], std::to_string(c.stop / 100) + "." +
                                                   std::to_string(c.stop % 100 / 10) + "0");
        EXPECT_EQ(device->seeksFound() - seeks, 1);
        EXPECT_LE(device->requests(VIDIOC_S_FREQUENCY) - tunes, 1) << "no stepping";
    }
}

TEST_F(V4l2Scan, WithoutASeekEachStepWaitsUntilTheSignalIsSteady) {
    start(false);
    std::vector<std::string> waits = scan(BTN_SCAN_UP);
    // A station whose signal is still climbing at the first readings is not passed by.
    EXPECT_EQ(state.currentFrequency, 10330);
    // Two readings on each empty channel, more on the stations while their signal climbs.
    std::size_t channels = (10330 - 9830) / 20;
    EXPECT_GE(waits.size(), 2 * channels + 2);
    EXPECT_LE(waits.size(), 2 * channels + 2 * 7);
    EXPECT_TRUE(std::all_of(waits.begin(), waits.end(),
                            [](const std::string& wait) { return wait == "sleep 30"; }));
}

// The program's radio: the device's answers come a moment after each request, and a reading
// taken before the tune was made tells nothing of the channel.
TEST_F(V4l2Scan, OffTheWindowsThreadTheSeekStopsWhereTheDeviceFoundTheStation) {
    start(true, true);
    scan(BTN_SCAN_UP);
    EXPECT_EQ(state.currentFrequency, 10330);
    scan(BTN_SCAN_DOWN);
    EXPECT_EQ(state.currentFrequency, 9170);
    EXPECT_EQ(device->seeksFound(), 2);
}

TEST_F(V4l2Scan, OffTheWindowsThreadEachStepWaitsForTheTunedChannelsSignal) {
    start(false, true);
    scan(BTN_SCAN_UP);
    EXPECT_EQ(state.currentFrequency, 10330);
    EXPECT_NEAR(static_cast<double>(device->tunedHertz()), 103.3e6, 62.5e3 / 2);
}

}  // namespace
