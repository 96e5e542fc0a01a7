/*
 * Checks de-emphasis and forced mono on a V4l2Radio called directly, with no queue in between.
 * Each test opens the radio on an emulated device, asks for a setting and compares what the device
 * then holds. The test bed is declared before the radio, so the radio is destroyed first, while
 * its device still exists.
 */
#include <gtest/gtest.h>
#include <linux/videodev2.h>


#include "emulated_radio.h"
#include "v4l2/v4l2_radio.h"

namespace {

EmulatedRadioSetup radioWith(bool deemphasis) {
    EmulatedRadioSetup setup;
    setup.deemphasis = deemphasis;
    return setup;
}

TEST(V4l2ListenerSettings, DeemphasisIsOfferedAndWrittenOnlyWhereTheDeviceHasTheControl) {
    for (bool control : {true, false}) {
        SCOPED_TRACE(control ? "with the control" : "without it");
        RadioTestbed testbed;
        EmulatedRadio& device = testbed.add(radioWith(control));
        V4l2Radio radio(device.devicePath());
        ASSERT_EQ(radio.open(), "");
        EXPECT_EQ(radio.capabilities().deemphasis, control);
        // Counted after the open, so that whatever the open wrote itself is left out of the
        // comparison.
        int writesBefore = device.requests(VIDIOC_S_CTRL);

        radio.setDeemphasis(75e-6);
        EXPECT_EQ(device.deemphasis(), control ? V4L2_DEEMPHASIS_75_uS : V4L2_DEEMPHASIS_50_uS);
        EXPECT_EQ(device.requests(VIDIOC_S_CTRL), writesBefore + (control ? 1 : 0))
            << "nothing is sent to a device without the control";
        // With the control this brings 75 us back to 50 us; without it the device never left 50
        // us, so one expectation fits both rounds.
        radio.setDeemphasis(50e-6);
        EXPECT_EQ(device.deemphasis(), V4L2_DEEMPHASIS_50_uS);
        EXPECT_EQ(radio.takeProblem(), "");
    }
}

TEST(V4l2ListenerSettings, ForcedMonoSetsTheTunersAudioModeAndComesBackWithTheDevice) {
    RadioTestbed testbed;
    EmulatedRadio& device = testbed.add(radioWith(true));
    V4l2Radio radio(device.devicePath());
    ASSERT_EQ(radio.open(), "");
    EXPECT_TRUE(radio.capabilities().forcedMono);
    EXPECT_EQ(device.requests(VIDIOC_S_TUNER), 0) << "the device's own mode is left alone";

    radio.setForcedMono(true);
    radio.setDeemphasis(75e-6);
    EXPECT_EQ(device.audioMode(), V4L2_TUNER_MODE_MONO);

    // A stick pulled and plugged in again starts in stereo at 50 us: the choices are sent again.
    device.unplug();
    // Read while the device is gone, so that the radio meets the loss before the device returns.
    radio.readStatus();
    device.replug();
    // Shows that the replug reset the mode: the mono found after the next readStatus can then only
    // have been sent again by the radio.
    ASSERT_EQ(device.audioMode(), V4L2_TUNER_MODE_STEREO);
    radio.readStatus();
    EXPECT_EQ(device.audioMode(), V4L2_TUNER_MODE_MONO);
    EXPECT_EQ(device.deemphasis(), V4L2_DEEMPHASIS_75_uS);

    radio.setForcedMono(false);
    EXPECT_EQ(device.audioMode(), V4L2_TUNER_MODE_STEREO);
}

TEST(V4l2ListenerSettings, ARefusedWriteIsToldOnceAndTheSettingStaysAsItWas) {
    RadioTestbed testbed;
    EmulatedRadio& device = testbed.add(radioWith(true));
    V4l2Radio radio(device.devicePath());
    ASSERT_EQ(radio.open(), "");
    device.refuseControls(true);

    radio.setForcedMono(true);
    std::string problem = radio.takeProblem();
    EXPECT_NE(problem.find("refused to play in mono"), std::string::npos) << problem;
    EXPECT_EQ(device.audioMode(), V4L2_TUNER_MODE_STEREO);
    // The first message was already taken, so neither another setting refused for the first time
    // nor mono refused again may leave a new one.
    radio.setDeemphasis(75e-6);
    radio.setForcedMono(true);
    EXPECT_EQ(radio.takeProblem(), "") << "told twice";
    EXPECT_EQ(device.deemphasis(), V4L2_DEEMPHASIS_50_uS);
}

}  // namespace
