// Surveys of the band and seeks by a V4L2 radio on an emulated /dev/radio0, whose signal climbs
// after a tune and whose RDS comes at the broadcast's pace, as real tuners do.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "emulated_radio.h"
#include "receiver/band.h"
#include "v4l2/v4l2_radio.h"

namespace {

using namespace std::chrono_literals;

std::vector<EmulatedStation> band() {
    return {
        {8750, 0xffff, true, "FOOT FM", "", 10},
        {9150, 0x9000, false, "INFO", "", 1},
        {9170, 0xc000, true, "ROCK 917", "", 11},  // a neighbour 200 kHz away
        {9990, 0x2000, true, "FAINT", "", 3},      // too weak to count
        {10330, 0x8000, false, "", ""},            // no RDS
        {10790, 0xe000, true, "TOP", "", 24},
    };
}

struct Expected {
    Frequency frequency;
    const char* name;
    int programmeType;
    bool stereo;
};

const Expected FOUND[] = {
    {8750, "FOOT FM", 10, true}, {9150, "INFO", 1, false}, {9170, "ROCK 917", 11, true},
    {10330, "", -1, false},      {10790, "TOP", 24, true},
};

// Whether the tuner sits on `channel`, to within its 62.5 kHz unit.
bool tunedTo(const EmulatedRadio& device, Frequency channel) {
    auto hertz = static_cast<std::int64_t>(device.tunedHertz());
    return std::llabs(hertz - std::int64_t{channel} * 10'000) < 62'500;
}

struct V4l2Survey : testing::Test {
    RadioTestbed testbed;
    EmulatedRadio* device = nullptr;
    std::unique_ptr<V4l2Radio> radio;

    void start(bool hardwareSeek) {
        EmulatedRadioSetup setup;
        setup.stations = band();
        setup.settling = 100ms;
        setup.hardwareSeek = hardwareSeek;
        setup.rdsAtBroadcastPace = true;
        device = &testbed.add(setup);
        radio = std::make_unique<V4l2Radio>(device->devicePath());
        ASSERT_EQ(radio->open(), "");
        radio->tuneTo(9830);
    }

    // Steps the survey as the window does, waiting between steps as it asks.
    static void runToEnd(BandSurvey& survey) {
        while (std::optional<std::chrono::milliseconds> wait = survey.step()) {
            std::this_thread::sleep_for(*wait);
        }
    }

    void expectEveryStation(const BandSurvey& survey) {
        const std::vector<SurveyedStation>& found = survey.stations();
        ASSERT_EQ(found.size(), std::size(FOUND));
        for (std::size_t i = 0; i < found.size(); ++i) {
            SCOPED_TRACE(FOUND[i].frequency);
            EXPECT_EQ(found[i].frequency, FOUND[i].frequency);
            EXPECT_EQ(found[i].name, FOUND[i].name);
            EXPECT_EQ(found[i].programmeType, FOUND[i].programmeType);
            EXPECT_EQ(found[i].stereo, FOUND[i].stereo);
            ASSERT_TRUE(found[i].signal.has_value());
            EXPECT_STREQ(found[i].signal->unit, "%");
        }
        EXPECT_STREQ(survey.levelUnit(), "%");
        EXPECT_EQ(survey.progress(), 1.0);
        EXPECT_TRUE(tunedTo(*device, 9830)) << "back where it was";
    }
};

TEST_F(V4l2Survey, SeeksFromStationToStationAndReadsEachName) {
    start(true);
    ASSERT_TRUE(radio->capabilities().hardwareSeek);
    int tunes = device->requests(VIDIOC_S_FREQUENCY);
    std::unique_ptr<BandSurvey> survey = radio->surveyBand(CARD_BAND);
    ASSERT_NE(survey, nullptr);
    runToEnd(*survey);
    expectEveryStation(*survey);
    EXPECT_EQ(device->seeksFound(), 4) << "every station above the foot";
    EXPECT_EQ(device->requests(VIDIOC_S_FREQUENCY) - tunes, 2) << "the foot, and back";
    // The signal where it measured it: the foot and each station.
    ASSERT_EQ(survey->levels().size(), 5u);
    EXPECT_NEAR(survey->levels()[0].megahertz, 87.5, 1e-9);
    EXPECT_EQ(survey->levels()[0].level, 100);
}

TEST_F(V4l2Survey, StepsThroughEveryChannelWhereTheTunerCannotSeek) {
    start(false);
    std::unique_ptr<BandSurvey> survey = radio->surveyBand(CARD_BAND);
    runToEnd(*survey);
    expectEveryStation(*survey);
    const std::vector<BandLevel>& levels = survey->levels();
    ASSERT_EQ(levels.size(), CARD_BAND.channelCount());
    for (std::size_t i = 0; i < levels.size(); ++i) {
        EXPECT_NEAR(levels[i].megahertz, 87.5 + 0.2 * static_cast<double>(i), 1e-9);
    }
    // Settled readings: the full signal of a station, none between them.
    EXPECT_EQ(levels[(9170 - 8750) / 20].level, 75);
    EXPECT_EQ(levels[(9990 - 8750) / 20].level, 13);
    EXPECT_EQ(levels[1].level, 0);
}

// Dropped midway, even while the device seeks, the survey leaves the radio where it was.
TEST_F(V4l2Survey, CancelledWhileSeekingGoesBackToTheFrequencyBefore) {
    start(true);
    std::unique_ptr<BandSurvey> survey = radio->surveyBand(CARD_BAND);
    while (device->seeksFound() < 2) {
        std::optional<std::chrono::milliseconds> wait = survey->step();
        ASSERT_TRUE(wait.has_value());
        std::this_thread::sleep_for(*wait);
    }
    survey.reset();
    // The seek under way ends by itself; the radio then goes back.
    for (int i = 0; i < 100 && !tunedTo(*device, 9830); ++i) {
        std::this_thread::sleep_for(20ms);
        radio->readStatus();
    }
    EXPECT_TRUE(tunedTo(*device, 9830));
}

TEST_F(V4l2Survey, ASeekStopsOnTheNextStationOrSaysThereIsNone) {
    start(true);
    const struct {
        Frequency from;
        bool upward;
        bool wrapAround;
        Frequency found;  // 0: none, the tuner back where it was
    } cases[] = {
        {9830, true, false, 10330}, {9830, false, false, 9170}, {9150, true, false, 9170},
        {10790, true, false, 0},    {10790, true, true, 8750},  {8750, false, false, 0},
        {8750, false, true, 10790},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        SCOPED_TRACE(c.upward);
        SCOPED_TRACE(c.wrapAround);
        radio->tuneTo(c.from);
        radio->startSeek(c.upward, CARD_BAND, c.wrapAround);
        std::optional<Frequency> found;
        while (!(found = radio->seekEnded())) {
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_EQ(*found, c.found);
        EXPECT_TRUE(tunedTo(*device, c.found ? c.found : c.from));
    }
    EXPECT_EQ(radio->takeProblem(), "");
}

// As the kernel does: a seek asked for on a non-blocking handle is refused and never started.
TEST_F(V4l2Survey, ASeekOnANonBlockingHandleIsRefused) {
    start(true);
    int fd = ::open(device->devicePath().c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    v4l2_hw_freq_seek seek{};
    seek.type = V4L2_TUNER_RADIO;
    seek.seek_upward = 1;
    EXPECT_EQ(::ioctl(fd, VIDIOC_S_HW_FREQ_SEEK, &seek), -1);
    EXPECT_EQ(errno, EAGAIN);
    ::close(fd);
    EXPECT_EQ(device->seeksFound() + device->seeksEmpty(), 0);
}

}  // namespace
