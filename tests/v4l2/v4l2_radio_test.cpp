/*
 * Checks V4l2Radio against an emulated device node: opening and closing, tuning, status, volume,
 * mute, RDS, loss of the device and the messages for the user. The tests act through the receiver
 * and then compare what it says with what the emulated device holds or has counted, so a request
 * too many is caught as well as a wrong value. V4l2RadioTest gives a receiver on the standard
 * stations, not yet opened; RadioOnTestbed does the same for tests that need a special setup or
 * several in a row. Problems come back from open() or wait in takeProblem().
 */
#include "v4l2/v4l2_radio.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "emulated_radio.h"
#include "support/temporary_directory.h"

namespace {

constexpr std::uint8_t NOTHING_HEARD = STATUS_MONO | STATUS_NO_SIGNAL;

// The strengths lie on both sides of the threshold for a signal: 0x9000 counts as a station,
// 0x2000 does not.
std::vector<EmulatedStation> band() {
    return {
        {8810, 0xffff, true, "KX ONE", "Morning news"},
        {9150, 0x9000, false, "", ""},
        {9990, 0x2000, true, "", ""},  // too weak to count
    };
}

// One radio emulated as `setup` says, on the band above unless it names stations, and the
// receiver on it.
struct RadioOnTestbed {
    // The order matters: device is created from testbed and radio from device, and on destruction
    // radio goes first. The tests also unpack the struct by position, as testbed, device, radio.
    RadioTestbed testbed;
    EmulatedRadio& device;
    V4l2Radio radio;

    explicit RadioOnTestbed(EmulatedRadioSetup setup)
        : device(testbed.add(onTheBand(std::move(setup)))), radio(device.devicePath()) {}

    static EmulatedRadioSetup onTheBand(EmulatedRadioSetup setup) {
        if (setup.stations.empty()) {
            setup.stations = band();
        }
        return setup;
    }
};

// The receiver on an emulated /dev/radio0, reached through libc and umockdev.
struct V4l2RadioTest : testing::Test {
    RadioTestbed testbed;
    EmulatedRadio* device = nullptr;
    std::unique_ptr<V4l2Radio> radio;

    // The radio is left unopened, so that a test can first unplug the device and see what open()
    // says then.
    void start(EmulatedRadioSetup setup = {}) {
        device = &testbed.add(RadioOnTestbed::onTheBand(std::move(setup)));
        radio = std::make_unique<V4l2Radio>(device->devicePath());
    }

    void SetUp() override { start(); }

    // Status reads until the RDS cycle has come round a few times.
    void listen(int ticks = 6) {
        for (int i = 0; i < ticks; ++i) {
            radio->readStatus();
        }
    }
};

TEST_F(V4l2RadioTest, OpeningTakesTheCardNameAndUnmutes) {
    EXPECT_EQ(radio->open(), "");
    EXPECT_EQ(radio->displayName(), "Emulated FM Radio");
    EXPECT_FALSE(device->muted());
    EXPECT_TRUE(radio->canMute());
    EXPECT_EQ(radio->takeProblem(), "");
}

TEST_F(V4l2RadioTest, ClosingMutesTheRadioAndSendsNothingAfterwards) {
    radio->open();
    radio->close();
    EXPECT_TRUE(device->muted());
    // Taken after close(), because closing itself sends the request that mutes. Nothing may be
    // added by the tune, the volume or the status read.
    int before = device->totalRequests();
    radio->tuneTo(8810);
    radio->setVolume(3);
    EXPECT_EQ(radio->readStatus(), NOTHING_HEARD);
    EXPECT_EQ(device->totalRequests(), before);
}

TEST(V4l2RadioUnits, ATuneIsOneRequestInTheTunersOwnUnit) {
    const struct {
        std::uint32_t capability;
        // 88.10 MHz is 1409.6 units of 62.5 kHz, rounded up to 1410; in the two finer units it
        // comes out whole.
        std::uint32_t unitsAt8810;
    } cases[] = {{0, 1410}, {V4L2_TUNER_CAP_LOW, 1'409'600}, {V4L2_TUNER_CAP_1HZ, 88'100'000}};
    for (const auto& c : cases) {
        EmulatedRadioSetup setup;
        setup.tunerCapability = c.capability;
        auto [testbed, device, radio] = RadioOnTestbed(setup);
        ASSERT_EQ(radio.open(), "");
        int before = device.totalRequests();
        radio.tuneTo(8810);
        // The total is compared too, so a tune may not be accompanied by a query of the tuner or
        // any other request.
        EXPECT_EQ(device.totalRequests() - before, 1) << c.capability;
        EXPECT_EQ(device.requests(VIDIOC_S_FREQUENCY), 1) << c.capability;
        EXPECT_EQ(device.tunedUnits(), c.unitsAt8810) << c.capability;
        EXPECT_EQ(radio.readStatus() & STATUS_NO_SIGNAL, 0) << c.capability;
    }
}

TEST_F(V4l2RadioTest, AFrequencyOutsideTheTunersRangeIsNotSentAndHearsNothing) {
    radio->open();
    radio->tuneTo(8810);
    // The tuner covers 87.50 to 108.00 MHz, so 8740 and 10810 lie just outside it, and the other
    // two are the extremes of the type.
    for (Frequency outside : {0u, 8740u, 10810u, 0xffffffffu}) {
        radio->tuneTo(outside);
        EXPECT_EQ(device->requests(VIDIOC_S_FREQUENCY), 1) << outside;
        // The device is still tuned to the strong station at 88.10, so the receiver must answer
        // from the refused frequency and not from what the tuner reports.
        EXPECT_EQ(radio->readStatus(), NOTHING_HEARD) << outside;
    }
    EXPECT_EQ(radio->takeProblem(), "");
}

TEST_F(V4l2RadioTest, TheStatusFollowsSignalAndStereo) {
    radio->open();
    const struct {
        Frequency f;
        std::uint8_t status;
        int percent;
    } cases[] = {
        {8810, 0, 100},                // strong and stereo
        {9150, STATUS_MONO, 56},       // mono
        {9990, STATUS_NO_SIGNAL, 13},  // stereo but below the threshold
        {10500, NOTHING_HEARD, 0},     // nothing there
    };
    for (const auto& c : cases) {
        radio->tuneTo(c.f);
        EXPECT_EQ(radio->readStatus(), c.status) << c.f;
        EXPECT_EQ(radio->signalStrength(), c.percent) << c.f;
    }
}

// One tuner request, and on a radio with RDS one read that never blocks.
TEST(V4l2RadioStatus, AStatusReadIsOneTunerRequestAndOneReadWhereThereIsRds) {
    const struct {
        bool rds;
        int reads;
    } cases[] = {{true, 1}, {false, 0}};
    for (const auto& c : cases) {
        EmulatedRadioSetup setup;
        setup.rds = c.rds;
        auto [testbed, device, radio] = RadioOnTestbed(setup);
        radio.open();
        radio.tuneTo(10500);  // no RDS there: the read finds nothing and returns at once
        int tuner = device.requests(VIDIOC_G_TUNER);
        int reads = device.reads();
        int total = device.totalRequests();
        radio.readStatus();
        EXPECT_EQ(device.requests(VIDIOC_G_TUNER) - tuner, 1) << c.rds;
        EXPECT_EQ(device.reads() - reads, c.reads) << c.rds;
        // The device's total includes reads, so this leaves room for the tuner request and the RDS
        // read and nothing else.
        EXPECT_EQ(device.totalRequests() - total, 1 + c.reads) << c.rds;
        EXPECT_EQ(device.reads() > 0, c.rds) << "a radio without RDS is never read";
    }
}

TEST_F(V4l2RadioTest, TheFourLevelsSpreadOverTheVolumeControl) {
    radio->open();
    const struct {
        std::uint8_t level;
        int volume;
    } cases[] = {{0, 0}, {1, 5}, {2, 10}, {3, 15}, {4, 15}, {255, 15}};
    // Each level is worth 5 of the control's 15; anything above level 3 is held at the maximum.
    for (const auto& c : cases) {
        radio->setVolume(c.level);
        EXPECT_EQ(device->volume(), c.volume) << int{c.level};
    }
}

TEST_F(V4l2RadioTest, RefusedControlWritesAreToldOnceAndTheRadioKeepsTheTruth) {
    radio->open();
    // Accepted before the refusals begin, so the device holds 5 and the receiver level 1. Both
    // must still do so after the refused change to level 3.
    radio->setVolume(1);
    device->refuseControls(true);
    radio->setMuted(true);
    radio->setVolume(3);
    EXPECT_FALSE(device->muted());
    EXPECT_EQ(device->volume(), 5);
    EXPECT_EQ(radio->mutedHeld(), false);
    EXPECT_EQ(radio->volumeHeld(), 1);
    std::string told = radio->takeProblem();
    EXPECT_NE(told.find("Emulated FM Radio refused to mute"), std::string::npos) << told;
    EXPECT_NE(told.find("it stays unmuted"), std::string::npos) << told;
    // Further refusals stay silent, because the user has already been told.
    radio->setMuted(true);
    radio->setVolume(2);
    EXPECT_EQ(radio->takeProblem(), "");

    device->refuseControls(false);
    // Once the device accepts writes again, mutedHeld() follows it.
    radio->setMuted(true);
    EXPECT_TRUE(device->muted());
    EXPECT_EQ(radio->mutedHeld(), true);
}

// A tuner that reports a station only 100 ms after the tune: waiting as long as the radio says a
// scan should finds the station.
TEST(V4l2RadioSettling, AScanWaitingTheRadiosSettlingTimeHearsASlowTuner) {
    EmulatedRadioSetup setup;
    setup.settling = std::chrono::milliseconds(100);
    auto [testbed, device, radio] = RadioOnTestbed(setup);
    ASSERT_EQ(radio.open(), "");
    radio.tuneTo(8810);
    // The wait comes from the receiver's own capabilities, so the test fails if the time it gives
    // is shorter than the 100 ms this tuner needs.
    std::this_thread::sleep_for(radio.capabilities().settling);
    EXPECT_EQ(radio.readStatus() & STATUS_NO_SIGNAL, 0);
}

TEST(V4l2RadioWithoutVolume, SaysSoAndSendsNothing) {
    EmulatedRadioSetup setup;
    setup.volume = false;
    auto [testbed, device, radio] = RadioOnTestbed(setup);
    ASSERT_EQ(radio.open(), "");
    EXPECT_EQ(radio.capabilities().volume, VolumeControl::None);
    // Opening may already have written a control to unmute, so only the difference from here on
    // counts.
    int before = device.requests(VIDIOC_S_CTRL);
    radio.setVolume(2);
    EXPECT_EQ(device.requests(VIDIOC_S_CTRL), before);
    // No value, rather than level 0, which would mean a volume turned all the way down.
    EXPECT_EQ(radio.volumeHeld(), std::nullopt);
    EXPECT_EQ(radio.takeProblem(), "");
}

TEST_F(V4l2RadioTest, RdsNameAndTextShowAndAreForgottenOnRetune) {
    radio->open();
    radio->tuneTo(8810);
    listen();
    EXPECT_EQ(radio->stationName(), "KX ONE");
    EXPECT_EQ(radio->radioText(), "Morning news");
    // The name and text must vanish with the tune itself, before any further status read. The
    // station at 91.50 sends no RDS, so nothing may reappear while listening there.
    radio->tuneTo(9150);
    EXPECT_EQ(radio->stationName(), "");
    EXPECT_EQ(radio->radioText(), "");
    listen();
    EXPECT_EQ(radio->stationName(), "");
}

TEST_F(V4l2RadioTest, MutingFollowsTheCaller) {
    radio->open();
    radio->setMuted(true);
    EXPECT_TRUE(device->muted());
    radio->setMuted(false);
    EXPECT_FALSE(device->muted());
}

TEST_F(V4l2RadioTest, APulledDeviceIsToldOnceAndTakenAgainWhenItReturns) {
    radio->open();
    radio->setVolume(1);
    radio->tuneTo(8810);
    EXPECT_EQ(radio->readStatus(), 0);

    device->unplug();
    EXPECT_EQ(radio->readStatus(), NOTHING_HEARD);
    std::string problem = radio->takeProblem();
    EXPECT_NE(problem.find("went away"), std::string::npos) << problem;
    EXPECT_NE(problem.find("/dev/radio0"), std::string::npos) << problem;
    // These calls come while there is no device. They must cause no new message, but the receiver
    // has to remember both values for the return.
    radio->tuneTo(8830);
    radio->setVolume(2);
    for (int tick = 0; tick < 3; ++tick) {
        EXPECT_EQ(radio->readStatus(), NOTHING_HEARD);
    }
    EXPECT_EQ(radio->takeProblem(), "");
    // Without a device there is no strength to report, which differs from the 0 percent of an
    // empty frequency.
    EXPECT_EQ(radio->signalStrength(), std::nullopt);

    device->replug();
    radio->readStatus();
    // The frequency and volume asked for during the absence are restored, not those from before
    // it: 88.30 MHz is 1412.8 units, so 1413, and level 2 is 10.
    EXPECT_EQ(device->tunedUnits(), tunerUnitsFor(8830, TunerUnit::sixtyTwoAndAHalfKilohertz));
    EXPECT_EQ(device->volume(), 10);
    EXPECT_FALSE(device->muted());
    problem = radio->takeProblem();
    EXPECT_NE(problem.find("Emulated FM Radio is back at /dev/radio0"), std::string::npos)
        << problem;
    // No station is emulated at 88.30, so reception is checked back at 88.10.
    radio->tuneTo(8810);
    EXPECT_EQ(radio->readStatus(), 0);
}

TEST_F(V4l2RadioTest, ADeviceMissingAtStartIsTakenWhenItIsPluggedIn) {
    device->unplug();
    std::string problem = radio->open();
    EXPECT_NE(problem.find("There is no radio at /dev/radio0"), std::string::npos) << problem;
    // Tuned while nothing is open; the first read after plugging in has to open the device and set
    // this frequency to hear the station.
    radio->tuneTo(8810);
    EXPECT_EQ(radio->readStatus(), NOTHING_HEARD);
    device->replug();
    EXPECT_EQ(radio->readStatus(), 0);
}

TEST(V4l2RadioProblems, EachIsToldClearlyAndAtMostOnce) {
    const struct {
        const char* what;
        // The lambdas capture nothing and so convert to plain function pointers, which can be
        // compared further down to tell the cases apart.
        void (*spoil)(EmulatedRadioSetup&);
        const char* fromOpen;
        const char* later;
    } cases[] = {
        {"not a radio", [](EmulatedRadioSetup& s) { s.radio = false; },
         "/dev/radio0 is not a radio receiver", nullptr},
        {"refused frequency", [](EmulatedRadioSetup& s) { s.refusesTuning = true; }, nullptr,
         "refused to tune to 88.10 MHz"},
        {"garbled RDS", [](EmulatedRadioSetup& s) { s.garbledRds = true; }, nullptr,
         "RDS data from Emulated FM Radio is garbled"},
    };
    for (const auto& c : cases) {
        EmulatedRadioSetup setup;
        c.spoil(setup);
        auto [testbed, device, radio] = RadioOnTestbed(setup);
        std::string opened = radio.open();
        if (c.fromOpen) {
            EXPECT_NE(opened.find(c.fromOpen), std::string::npos) << c.what << ": " << opened;
        } else {
            EXPECT_EQ(opened, "") << c.what;
        }
        std::string told;
        // Three rounds repeat the cause of the problem, so a message sent each time would appear
        // more than once in told.
        for (int round = 0; round < 3; ++round) {
            radio.tuneTo(8810);
            radio.readStatus();
            radio.readStatus();
            told += radio.takeProblem();
        }
        if (c.later) {
            EXPECT_NE(told.find(c.later), std::string::npos) << c.what << ": " << told;
            // The first and the last match are the same only if the text occurs once.
            EXPECT_EQ(told.find(c.later), told.rfind(c.later)) << c.what << ": told twice";
            // A refused tune leaves no signal, while garbled RDS does not disturb reception. The
            // comparison of spoil picks out the refused frequency.
            EXPECT_EQ(radio.readStatus() & STATUS_NO_SIGNAL,
                      c.spoil == cases[1].spoil ? STATUS_NO_SIGNAL : 0)
                << c.what;
        } else {
            EXPECT_EQ(told, "") << c.what;
            EXPECT_EQ(radio.readStatus(), NOTHING_HEARD) << c.what;
        }
    }
}

// A user outside the node's group: the message names the group and the command that helps.
// The node is a plain file, so that only the file's own rights stand in the way.
TEST(V4l2RadioPermission, TheMessageNamesTheGroupAndTheCommand) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to become another user";
    }
    const struct group* video = ::getgrnam("video");
    ASSERT_NE(video, nullptr);
    TemporaryDirectory folder;
    // The child runs as another user and must be able to reach the node through this folder, so
    // that only the node's own rights decide.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
    std::string node = (folder.path() / "radio7").string();
    // A radio node as udev makes it; the check of who may open it comes before any driver.
    ASSERT_EQ(::mknod(node.c_str(), S_IFCHR | 0660, makedev(81, 250)), 0);
    ASSERT_EQ(::chown(node.c_str(), 0, video->gr_gid), 0);
    // The mode given to mknod is reduced by the umask, for example to 0640 with 022, so it is set
    // again here.
    ASSERT_EQ(::chmod(node.c_str(), 0660), 0);

    // Giving up root cannot be undone in this process, so it happens in a child and the test
    // itself keeps its rights.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The user changes last, because dropping the groups and setting the group need root.
        // Leaving out setgroups would let the child keep any membership of the video group. Exit
        // code 3 tells a failure here from a wrong message, which gives 1.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(3);
        }
        std::string problem = V4l2Radio(node).open();
        bool names = problem.find("\"video\"") != std::string::npos &&
                     problem.find("sudo usermod -aG video $USER") != std::string::npos &&
                     problem.find(node) != std::string::npos;
        if (!names) {
            // stderr is not buffered, so the text gets out although _exit() flushes nothing.
            std::fprintf(stderr, "told: %s\n", problem.c_str());
        }
        ::_exit(names ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code, so this is checked before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
