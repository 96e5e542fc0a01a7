/*
 * Runs the window's logic against emulated tuners whose ranges differ from the card's band, and
 * checks that tuning, scanning and messages follow the tuner. Each test fills an
 * EmulatedRadioSetup and calls start(), then works the dialog by buttons or typed frequencies. The
 * outcome is read from three sides: the state the window keeps, the hertz the device was really
 * tuned to, and the calls recorded by the fake window.
 */
#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <algorithm>

#include "emulated_tuner_window.h"
#include "resources/resource_ids.h"

namespace {

// The window's logic on an emulated tuner whose range is not the card's band.
struct TunerBandTest : EmulatedTunerWindow {
    void startJapanese() {
        EmulatedRadioSetup japan;
        japan.lowHz = 76'000'000;
        japan.highHz = 90'000'000;
        // In this unit 100 kHz is 1600 units, so the tests can compare the tuned hertz without any
        // rounding.
        japan.tunerCapability = V4L2_TUNER_CAP_LOW;  // 62.5 Hz: every 100 kHz exactly
        japan.stations = {{8000, 0xffff, true, "", ""}, {8950, 0xffff, true, "", ""}};
        start(japan);
    }

    std::size_t notices() const {
        // Searching backwards from position 0 can match only at the start, so this counts the
        // calls that begin with showNotice.
        return static_cast<std::size_t>(
            std::count_if(window.calls.begin(), window.calls.end(),
                          [](const std::string& call) { return call.rfind("showNotice", 0) == 0; }));
    }
};

TEST_F(TunerBandTest, AJapaneseTunerTunesItsOwnBandOnA100KilohertzGrid) {
    startJapanese();
    // The profile's frequency lies above the band, so the tuner starts at the nearest end, 90.00
    // MHz.
    EXPECT_EQ(state.currentFrequency, 9000u) << "99.10 from the profile is beyond its band";
    EXPECT_EQ(device->tunedHertz(), 90'000'000u);
    EXPECT_TRUE(dialog->enterFrequency("80.0"));
    EXPECT_EQ(device->tunedHertz(), 80'000'000u);
    dialog->command(BTN_STATION_UP);
    EXPECT_EQ(device->tunedHertz(), 80'100'000u);
    // A fine step is 50 kHz, so two of them undo one station step: 80.10, 80.05, 80.00.
    dialog->command(BTN_FINE_DOWN);
    dialog->command(BTN_FINE_DOWN);
    EXPECT_EQ(device->tunedHertz(), 80'000'000u);
    EXPECT_TRUE(dialog->enterFrequency("76.0"));
    dialog->command(BTN_STATION_DOWN);
    EXPECT_EQ(state.currentFrequency, 7600u) << "nothing below the band's foot";
    EXPECT_EQ(dialog->bandText(), "76.00 to 90.00 MHz");
}

TEST_F(TunerBandTest, AFrequencyBeyondTheBandGetsOneClearMessageAndTunesNothing) {
    startJapanese();
    ASSERT_TRUE(dialog->enterFrequency("80.0"));
    // Taken after the valid tune to 80.00, so the comparison at the end proves that none of the
    // three refused attempts reached the device.
    std::uint32_t tunes = static_cast<std::uint32_t>(device->requests(VIDIOC_S_FREQUENCY));
    // enterFrequency() reports failure by its result alone and shows no notice; the same text
    // typed into the field and confirmed with Enter, character 13, does show one.
    EXPECT_FALSE(dialog->enterFrequency("99.1")) << "the bus gets its error from the result";
    EXPECT_EQ(notices(), 0u);
    window.texts[ENT_FREQUENCY] = "99.1";
    dialog->character(13);
    ASSERT_EQ(notices(), 1u);
    EXPECT_NE(window.calls.back().find("does not tune 99.10 MHz: it tunes 76.00 to 90.00 MHz"),
              std::string::npos)
        << window.calls.back();
    // A preset can hold a frequency from another band. Choosing it brings a second notice and
    // leaves 80.00 MHz tuned.
    state.presets[0] = 9910;
    dialog->command(BTN_PRESET_1);
    EXPECT_EQ(notices(), 2u);
    EXPECT_EQ(state.currentFrequency, 8000u);
    EXPECT_EQ(static_cast<std::uint32_t>(device->requests(VIDIOC_S_FREQUENCY)), tunes);
}

TEST_F(TunerBandTest, AScanGoesRoundTheJapaneseBand) {
    startJapanese();
    // The station at 89.50 is just below this start, so the scan upwards has to pass the end of
    // the band before it meets 80.00. Going down from there it wraps the other way and finds
    // 89.50.
    ASSERT_TRUE(dialog->enterFrequency("89.6"));
    dialog->command(BTN_SCAN_UP);
    EXPECT_EQ(state.currentFrequency, 8000u) << "past 90.00 the scan wraps to 76.00";
    dialog->command(BTN_SCAN_DOWN);
    EXPECT_EQ(state.currentFrequency, 8950u);
}

TEST_F(TunerBandTest, ATunerListingSeveralBandsKeepsTheWholeBroadcastBand) {
    EmulatedRadioSetup si470x;
    si470x.lowHz = 76'000'000;
    // The ranges overlap and come in no useful order, and the last entry is AM. The three FM
    // ranges are kept in the order listed, so index 2 is 76 to 90 MHz, yet the dialog still shows
    // the card's band.
    si470x.bands = {{87'500'000, 108'000'000}, {76'000'000, 108'000'000}, {76'000'000, 90'000'000},
                    {520'000, 1'710'000, true}};
    start(si470x);
    ReceiverCapabilities capabilities = radio->capabilities();
    ASSERT_EQ(capabilities.ranges.size(), 3u) << "the AM band is not an FM range";
    EXPECT_EQ(capabilities.ranges[2].lowest, 7600u);
    EXPECT_EQ(capabilities.ranges[2].highest, 9000u);
    EXPECT_EQ(dialog->band(), CARD_BAND);
    EXPECT_EQ(state.currentFrequency, 9910u);
}

TEST_F(TunerBandTest, CapabilitiesSayWhatTheRadioHas) {
    EmulatedRadioSetup bare;
    bare.volume = false;
    bare.mute = false;
    bare.rds = false;
    start(bare);
    ReceiverCapabilities capabilities = radio->capabilities();
    EXPECT_EQ(capabilities.volume, VolumeControl::None);
    EXPECT_FALSE(capabilities.mute);
    EXPECT_FALSE(capabilities.rds);
    // Each status read is a request to the device, even on a radio without volume, mute or RDS.
    EXPECT_FALSE(capabilities.statusCostsNothing);
    ASSERT_EQ(capabilities.ranges.size(), 1u);
    EXPECT_EQ(capabilities.ranges[0].lowest, 8750u);
    EXPECT_EQ(capabilities.ranges[0].highest, 10800u);
}

}  // namespace
