/*
 * Checks that a receiver notices when its USB radio goes away, and takes the same radio back when
 * it returns. An emulated stick is unplugged, replugged or made to refuse, and repeated status
 * reads then let V4l2Radio find out, since loss and return come to light in those reads. Messages
 * are collected with takeProblem() and joined into one text, so that a message told twice is
 * caught. The emulator's count of opens shows how often the receiver tried to get the device back.
 */
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cerrno>
#include <string>

#include "emulated_radio.h"
#include "v4l2/v4l2_radio.h"

namespace {

// A status of 0 is the opposite: a stereo station with enough signal. The same two bits are
// expected both where no station is received and while the device is gone.
constexpr std::uint8_t NOTHING_HEARD = STATUS_MONO | STATUS_NO_SIGNAL;
constexpr Frequency STATION = 8810;

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
int occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The one station has full signal in stereo and sends no name or text, so a working receiver tuned
// to it reads status 0.
EmulatedRadioSetup stick(std::string node = "radio0", std::string serial = {}) {
    EmulatedRadioSetup setup;
    setup.node = std::move(node);
    setup.usb = true;
    setup.serial = std::move(serial);
    setup.stations = {{STATION, 0xffff, true, "", ""}};
    return setup;
}

// A USB stick on /dev/radio0, tuned to a station, playing.
struct RadioPresenceTest : testing::Test {
    // Declared before radio, so that radio is destroyed first, while the emulated device it uses
    // still exists.
    RadioTestbed testbed;
    EmulatedRadio* device = nullptr;
    std::unique_ptr<V4l2Radio> radio;
    std::string told;

    void start(EmulatedRadioSetup setup = stick()) {
        device = &testbed.add(std::move(setup));
        radio = std::make_unique<V4l2Radio>(device->devicePath());
        ASSERT_EQ(radio->open(), "");
        radio->tuneTo(STATION);
        ASSERT_EQ(radio->readStatus(), 0);
    }

    // Status reads, as the window makes them every 500 ms; the last status.
    std::uint8_t ticks(int count) {
        // Only the last status is returned, but the messages of every read gather in told, across
        // calls as well, so a test can count them over its whole course.
        std::uint8_t status = NOTHING_HEARD;
        for (int i = 0; i < count; ++i) {
            status = radio->readStatus();
            told += radio->takeProblem();
        }
        return status;
    }
};

TEST_F(RadioPresenceTest, AStickBackUnderAnotherNodeIsTakenAgainTunedAndAtItsVolume) {
    start();
    radio->setVolume(2);
    device->unplug();
    EXPECT_EQ(ticks(3), NOTHING_HEARD);
    // Taken after three reads, when the loss has already been noticed; the next 20 reads must not
    // add a single open.
    int opens = device->opens();
    EXPECT_EQ(ticks(20), NOTHING_HEARD);
    EXPECT_EQ(device->opens(), opens) << "nothing to open until udev says it is back";

    device->replugAs("radio1");
    // One read has to reopen, retune and restore the volume. 88.10 MHz is 1409.6 units of 62.5
    // kHz, rounded to 1410, and volume level 2 is 10 on the control, five for each level.
    EXPECT_EQ(ticks(1), 0);
    EXPECT_EQ(radio->deviceNode(), "/dev/radio1");
    EXPECT_EQ(device->tunedUnits(), tunerUnitsFor(STATION, TunerUnit::sixtyTwoAndAHalfKilohertz));
    EXPECT_EQ(device->volume(), 10);
    EXPECT_FALSE(device->muted());
    EXPECT_EQ(occurrences(told, "went away"), 1) << told;
    EXPECT_EQ(occurrences(told, "is back at /dev/radio1"), 1) << told;
}

// Only the same stick is taken back: by its place on the bus, or in another port by its serial.
TEST(RadioPresence, AnotherRadioArrivingIsNotTakenInstead) {
    // The newcomer always arrives as radio1 while the first stick stays unplugged. Two sticks that
    // both lack a serial do not count as the same one.
    const struct {
        const char* what;
        const char* serial;
        const char* newcomerSerial;
        bool taken;
    } cases[] = {
        {"the same serial in another port", "KX0042", "KX0042", true},
        {"another stick", "KX0042", "KX0043", false},
        {"another stick, neither with a serial", "", "", false},
    };
    for (const auto& c : cases) {
        RadioTestbed testbed;
        EmulatedRadio& first = testbed.add(stick("radio0", c.serial));
        V4l2Radio radio(first.devicePath());
        ASSERT_EQ(radio.open(), "") << c.what;
        radio.tuneTo(STATION);
        first.unplug();
        // Lets the receiver notice the loss before the newcomer arrives; the next read is the one
        // that may take it.
        radio.readStatus();
        EmulatedRadio& newcomer = testbed.add(stick("radio1", c.newcomerSerial));
        radio.readStatus();
        EXPECT_EQ(radio.deviceNode(), c.taken ? "/dev/radio1" : "/dev/radio0") << c.what;
        // The test does not tune again after the loss, so the single frequency request on a
        // newcomer that is taken is the receiver's own retune to the station.
        EXPECT_EQ(newcomer.requests(VIDIOC_S_FREQUENCY), c.taken ? 1 : 0) << c.what;
    }
}

// The node refuses for a moment as real ones do; the radio is taken as soon as it opens, with
// one message when it goes and one when it is back.
TEST(RadioPresence, ANodeThatRefusesForAMomentIsTakenWhenItOpens) {
    // An error of 0 with no refusals belongs to the node that stays, because that case takes the
    // other branch and never calls refuseOpens().
    const struct {
        const char* what;
        int error;
        int refusals;
        bool nodeStays;  // pulled, but the node stays and answers ENODEV until it is replugged
    } cases[] = {
        {"before udev gives the group", EACCES, 2, false},
        {"held by another program", EBUSY, 3, false},
        {"node that stays and answers ENODEV", 0, 0, true},
    };
    for (const auto& c : cases) {
        RadioTestbed testbed;
        EmulatedRadio& device = testbed.add(stick());
        V4l2Radio radio(device.devicePath());
        ASSERT_EQ(radio.open(), "") << c.what;
        radio.tuneTo(STATION);
        std::string told;
        if (c.nodeStays) {
            device.unplugKeepingNode();
            for (int tick = 0; tick < 24; ++tick) {
                EXPECT_EQ(radio.readStatus(), NOTHING_HEARD) << c.what;
                told += radio.takeProblem();
            }
            device.replug();
        } else {
            device.unplug();
            // The loss is noticed here, but its message is left waiting and is collected by the
            // first takeProblem() of the loop below.
            radio.readStatus();
            device.refuseOpens(c.error, c.refusals);
            device.replug();
        }
        std::uint8_t status = NOTHING_HEARD;
        // Where the node stayed, the loss was already told during the 24 reads above, so it counts
        // as the first of the two messages.
        int messages = told.empty() ? 0 : 1;
        // The loop ends at the first status of 0, and 24 reads leave room for pauses between the
        // tries.
        for (int tick = 0; tick < 24 && status != 0; ++tick) {
            status = radio.readStatus();
            std::string problem = radio.takeProblem();
            messages += problem.empty() ? 0 : 1;
            told += problem;
        }
        EXPECT_EQ(status, 0) << c.what;
        EXPECT_EQ(occurrences(told, "went away"), 1) << c.what << ": " << told;
        EXPECT_EQ(occurrences(told, "is back at"), 1) << c.what << ": " << told;
        EXPECT_EQ(messages, 2) << c.what << ": " << told;
    }
}

// A refusal that lasts is tried less and less often, and told once.
TEST(RadioPresence, ALastingRefusalBacksOffAndIsToldOnce) {
    const struct {
        int error;
        const char* told;
    } cases[] = {
        {EACCES, "sudo usermod -aG"},
        {EBUSY, "in use by another program"},
    };
    for (const auto& c : cases) {
        RadioTestbed testbed;
        EmulatedRadio& device = testbed.add(stick());
        V4l2Radio radio(device.devicePath());
        ASSERT_EQ(radio.open(), "");
        radio.tuneTo(STATION);
        device.unplug();
        radio.readStatus();
        // Far more refusals than 60 reads can use up, so the refusal outlasts the loop and only
        // the pauses limit the number of tries.
        device.refuseOpens(c.error, 1000);
        device.replug();
        std::string told;
        int opens = device.opens();
        for (int tick = 0; tick < 60; ++tick) {
            radio.readStatus();
            told += radio.takeProblem();
        }
        int tries = device.opens() - opens;
        // The lower bound shows that the receiver does not give up, the upper one that it does not
        // try at every read.
        EXPECT_GE(tries, 4) << c.told;
        EXPECT_LE(tries, 8) << c.told << ": 60 status reads, 30 s";
        EXPECT_EQ(occurrences(told, c.told), 1) << told;
        device.refuseOpens(0, 0);
        std::uint8_t status = NOTHING_HEARD;
        // The refusal is lifted, but a pause may still be running, so the receiver gets up to 20
        // reads to try again.
        for (int tick = 0; tick < 20 && status == NOTHING_HEARD; ++tick) {
            status = radio.readStatus();
        }
        EXPECT_EQ(status, 0) << c.told << ": taken once it opens";
    }
}

TEST_F(RadioPresenceTest, ANodeThatOpensButRefusesToTuneAsGoneIsToldOnce) {
    start();
    device->refuseTuningAsGone(true);
    // This tune is the one that fails, so 88.30 MHz is the frequency the receiver must remember
    // and set once the device accepts it.
    radio->tuneTo(STATION + 20);
    int opens = device->opens();
    EXPECT_EQ(ticks(24), NOTHING_HEARD);
    EXPECT_EQ(occurrences(told, "went away"), 1) << told;
    // Opening succeeds here and only tuning fails, so without pauses each of the 24 reads could
    // open the node again.
    EXPECT_LE(device->opens() - opens, 6) << "tried again with pauses";

    device->refuseTuningAsGone(false);
    std::uint8_t status = NOTHING_HEARD;
    for (int tick = 0; tick < 20 && status == NOTHING_HEARD; ++tick) {
        status = ticks(1);
    }
    // 88.30 MHz is 1412.8 units, so 1413 is expected, not the 1410 of the station tuned in
    // start().
    EXPECT_EQ(device->tunedUnits(),
              tunerUnitsFor(STATION + 20, TunerUnit::sixtyTwoAndAHalfKilohertz));
    EXPECT_EQ(occurrences(told, "is back at"), 1) << told;
}

}  // namespace
