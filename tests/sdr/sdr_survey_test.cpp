// Surveys of the synthetic band by an SDR receiver, in real time as a stick would deliver it.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "receiver/band.h"
#include "sdr/sdr_receiver.h"
#include "sdr/survey_work.h"
#include "sdr/virtual/synthetic_band.h"
#include "sdr/virtual_source.h"
#include "support/pulse_server.h"

namespace {

using namespace std::chrono_literals;

// How far above the noise the survey band puts each station.
double cnrOf(const SyntheticStationSettings& station) {
    return station.levelDb + 12 + SyntheticBand::CLEAN_CNR_DB;
}

// The channel a station of the survey band belongs to.
Frequency channelOf(const SyntheticStationSettings& station) {
    return static_cast<Frequency>(std::lround(station.carrierHz / 1e4 / 10) * 10);
}

// The survey as the receiver's DSP thread runs it, block by block (5 ms), the stick retuned
// wherever it asks, but as fast as the DSP goes: samples, not the clock, count its time.
std::vector<SurveyedStation> surveyedOffline(double rate, double tuningErrorPpm) {
    SyntheticBand band(SyntheticBand::surveyBand(), rate);
    band.setTuningError(tuningErrorPpm);
    auto block = static_cast<std::size_t>(rate / 200);
    SurveyWork work(CARD_BAND, rate, block);
    double center = work.firstCenterHz();
    band.tune(center);
    std::vector<std::complex<float>> iq(block);
    while (!work.finished()) {
        band.generate(iq);
        if (std::optional<double> next = work.execute(iq, center)) {
            center = *next;
            band.tune(center);
        }
    }
    std::vector<SurveyedStation> stations;
    std::vector<BandLevel> levels;
    work.takeFindings(stations, levels);
    return stations;
}

// Every station once, on its channel, with its name, programme type and stereo, the two 15 dB
// above the noise included, and nothing else: also from a stick whose tuning is 150 ppm off,
// which puts every carrier some 15 kHz beside where it would be.
TEST(SdrSurveyOffline, NamesEveryStationAndInventsNoneAtBothRatesAndWithTheTuningOff) {
    const struct {
        double rate;
        double tuningErrorPpm;
    } cases[] = {{1.024e6, 0}, {1.024e6, 150}, {2.4e6, 150}, {2.4e6, -150}};
    std::vector<SyntheticStationSettings> band = SyntheticBand::surveyBand();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        SCOPED_TRACE(c.tuningErrorPpm);
        std::vector<SurveyedStation> found = surveyedOffline(c.rate, c.tuningErrorPpm);
        ASSERT_EQ(found.size(), band.size());
        for (std::size_t i = 0; i < band.size(); ++i) {
            SCOPED_TRACE(band[i].name);
            EXPECT_EQ(found[i].frequency, channelOf(band[i]));
            EXPECT_EQ(found[i].name, band[i].name);
            EXPECT_EQ(found[i].programmeType, band[i].programmeType);
            EXPECT_EQ(found[i].stereo, band[i].stereo);
        }
    }
}

class SdrSurvey : public ::testing::Test {
protected:
    std::unique_ptr<SdrReceiver> openOnSurveyBand(double rate) {
        auto receiver = std::make_unique<SdrReceiver>(
            std::make_unique<VirtualSource>(SyntheticBand::surveyBand(), rate), 50e-6);
        EXPECT_EQ(receiver->open(), "");
        receiver->setVolume(3);
        return receiver;
    }

    // Steps the survey as the window does, waiting between steps as it asks.
    static void runToEnd(BandSurvey& survey) {
        while (std::optional<std::chrono::milliseconds> wait = survey.step()) {
            std::this_thread::sleep_for(*wait);
        }
    }

    PulseServer server_;
};

TEST_F(SdrSurvey, FindsEveryStationOfTheBandWithItsNameAndNoOther) {
    auto receiver = openOnSurveyBand(2.4e6);
    std::unique_ptr<BandSurvey> survey = receiver->surveyBand(CARD_BAND);
    ASSERT_NE(survey, nullptr);
    runToEnd(*survey);
    EXPECT_EQ(survey->progress(), 1.0);

    std::vector<SyntheticStationSettings> band = SyntheticBand::surveyBand();
    const std::vector<SurveyedStation>& found = survey->stations();
    ASSERT_EQ(found.size(), band.size());
    for (std::size_t i = 0; i < band.size(); ++i) {
        const SyntheticStationSettings& sent = band[i];
        const SurveyedStation& station = found[i];
        SCOPED_TRACE(sent.name);
        EXPECT_EQ(station.frequency, channelOf(sent));
        EXPECT_EQ(station.stereo, sent.stereo);
        ASSERT_TRUE(station.signal.has_value());
        EXPECT_STREQ(station.signal->unit, "dB");
        // As the receiver's meter measures it: the channel filter's edges leave a strong
        // station's envelope some ripple, which the measure takes for noise above 30 dB.
        if (cnrOf(sent) <= 30) {
            EXPECT_NEAR(station.signal->value, cnrOf(sent), 5);
        } else {
            EXPECT_GT(station.signal->value, 25);
        }
        // A weak station's RDS may not come through; what does is right.
        if (cnrOf(sent) >= 20 || !station.name.empty()) {
            EXPECT_EQ(station.name, sent.name);
            EXPECT_EQ(station.programmeType, sent.programmeType);
        }
    }

    const std::vector<BandLevel>& levels = survey->levels();
    EXPECT_STREQ(survey->levelUnit(), "dB");
    ASSERT_FALSE(levels.empty());
    EXPECT_LE(levels.front().megahertz, 87.45);
    EXPECT_GE(levels.back().megahertz, 107.95);
    for (std::size_t i = 1; i < levels.size(); ++i) {
        ASSERT_LT(levels[i - 1].megahertz, levels[i].megahertz);
    }
    // The strongest stations stand far above the noise in the picture too.
    auto near = [&](double mhz) {
        float highest = -100;
        for (const BandLevel& level : levels) {
            if (std::fabs(level.megahertz - mhz) < 0.05) {
                highest = std::max(highest, level.level);
            }
        }
        return highest;
    };
    EXPECT_GT(near(88.1), 30);
    EXPECT_LT(near(90.5), 6);
}

// Cancelled midway, the receiver plays the station it played before, with its name.
TEST_F(SdrSurvey, CancelledMidwayGoesBackToTheStationPlayedBefore) {
    auto receiver = openOnSurveyBand(1.024e6);
    const Frequency played = 9150;  // KLASSIK, stereo
    receiver->tuneTo(played);
    auto heard = [&] {
        std::uint8_t status = receiver->readStatus();
        return !(status & STATUS_NO_SIGNAL) && !(status & STATUS_MONO) &&
               receiver->stationName() == "KLASSIK ";
    };
    auto within = [&](std::chrono::milliseconds limit, auto condition) {
        for (auto end = std::chrono::steady_clock::now() + limit; !condition();) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
        return true;
    };
    ASSERT_TRUE(within(3000ms, heard));
    std::uint64_t playedBefore = receiver->audio()->framesPlayed();

    std::unique_ptr<BandSurvey> survey = receiver->surveyBand(CARD_BAND);
    ASSERT_TRUE(within(10000ms, [&] {
        survey->step();
        return survey->progress() > 0.2;
    }));
    EXPECT_TRUE(receiver->readStatus() & STATUS_NO_SIGNAL) << "listening stops meanwhile";
    EXPECT_FALSE(survey->stations().empty());
    survey.reset();

    EXPECT_TRUE(within(3000ms, heard)) << receiver->stationName();
    EXPECT_GT(receiver->audio()->framesPlayed(), playedBefore);
}

}  // namespace
