/*
 * Checks which emulated nodes findRadioDevices lists and how it gives their names. Each test fills
 * a test bed with nodes and compares path and name joined in one string, so the order of the list
 * counts too.
 */
#include "v4l2/radio_devices.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include "emulated_radio.h"

namespace {

EmulatedRadioSetup node(const char* name, const char* card) {
    EmulatedRadioSetup setup;
    setup.node = name;
    setup.card = card;
    return setup;
}

std::vector<std::string> listed() {
    std::vector<std::string> paths;
    for (const RadioDevice& device : findRadioDevices()) {
        paths.push_back(device.path + " " + device.name);
    }
    return paths;
}

TEST(RadioDevices, OnlyFmReceiversAreListed) {
    RadioTestbed testbed;
    EmulatedRadioSetup transmitter = node("radio0", "Si4713 FM Transmitter");
    transmitter.transmitter = true;
    testbed.add(transmitter);
    EmulatedRadioSetup am = node("radio1", "AM Tuner");
    am.tunerCapability = V4L2_TUNER_CAP_LOW;
    // From 520 kHz to 1.71 MHz, far below FM: a receiver, but ruled out by its range.
    am.lowHz = 520'000;
    am.highHz = 1'710'000;
    testbed.add(am);
    EmulatedRadioSetup capture = node("radio2", "Capture Only");
    capture.radio = false;
    testbed.add(capture);
    testbed.add(node("radio3", "Si470x FM Receiver"));
    // Its band ends at 90 MHz, so a range that covers only part of 87.5 to 108 MHz must still
    // pass.
    EmulatedRadioSetup japan = node("radio4", "Japan FM");
    japan.tunerCapability = V4L2_TUNER_CAP_1HZ;
    japan.lowHz = 76'000'000;
    japan.highHz = 90'000'000;
    testbed.add(japan);

    EXPECT_EQ(listed(),
              (std::vector<std::string>{"/dev/radio3 Si470x FM Receiver", "/dev/radio4 Japan FM"}));
}

TEST(RadioDevices, ANameShowsNoControlCharacters) {
    RadioTestbed testbed;
    testbed.add(node("radio0", "Radio\tStick\x1b[31m"));
    // The tab and the escape character each become one space; the printable rest of the sequence
    // stays.
    EXPECT_EQ(listed(), std::vector<std::string>{"/dev/radio0 Radio Stick [31m"});
}

}  // namespace
