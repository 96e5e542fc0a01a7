/*
 * Checks how a TunerDialog surveys the band over different receivers, and how the stations heard
 * become presets. startSurvey goes through 103 channels, 87.50 to 107.90 in steps of 0.20 MHz,
 * unless the receiver hands out a BandSurvey of its own; the tests read the outcome from
 * lastSurvey or from the record given to keepSurveysIn. The recording window plays the event loop:
 * it notes sleeps and texts, and with holdSteps set it stops at a wait until release is called.
 * Tests that set up the dialog themselves clear the window's calls after initialize, so that only
 * what the survey does is counted.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "card/radio_card.h"
#include "card/virtual_card.h"
#include "resources/resource_ids.h"
#include "support/recorded_tuner.h"
#include "support/recording_window.h"
#include "ui/frequency_text.h"
#include "ui/survey_presets.h"
#include "ui/tuner_dialog.h"

namespace {

// A record that keeps surveys in memory, as the profile would.
struct MemoryRecord final : SurveyRecord {
    SurveyResult last() const override { return kept; }
    std::string keep(const SurveyResult& result) override {
        kept = result;
        // Counting the calls lets a test tell a survey kept once from one kept twice or, after a
        // cancel, not at all.
        ++keeps;
        return {};
    }
    SurveyResult kept;
    int keeps = 0;
};

// The virtual card with its stations, and a tuner on it.
struct CardSurvey {
    // Members are built in this order, and the dialog takes the state and the card, which in turn
    // takes the virtual card, so these three must stay above it.
    TunerState state;
    RecordingWindow window;
    VirtualCard virtualCard;
    RadioCard card{virtualCard};
    TunerDialog dialog{state, card};
    MemoryRecord record;

    CardSurvey(std::vector<VirtualStation> stations, Frequency start)
        : virtualCard(std::move(stations)) {
        card.openCard(PRIMARY_BASE_PORT);
        // The start is set before initialize, so the dialog comes up on this frequency and the
        // survey has it to return to.
        state.currentFrequency = start;
        dialog.initialize(window);
        dialog.keepSurveysIn(record);
        window.calls.clear();
    }

    // Reads the record and not the dialog, so a match also shows that the finished survey was
    // handed over to be kept.
    std::vector<Frequency> found() const {
        std::vector<Frequency> frequencies;
        for (const SurveyedStation& station : record.kept.stations) {
            frequencies.push_back(station.frequency);
        }
        return frequencies;
    }
};

// What the card receives when told `frequency`: its divider falls short of some.
std::optional<int> kHzReceivedAt(Frequency frequency) {
    // A second card without stations is told the same frequency, so a test compares two results of
    // the same divider rounding and need not expect exactly ten times the Frequency value in kHz.
    VirtualCard virtualCard({});
    RadioCard card(virtualCard);
    card.openCard(PRIMARY_BASE_PORT);
    card.tuneTo(frequency);
    return virtualCard.receivedKHz();
}

std::size_t count(const std::vector<std::string>& calls, const std::string& call) {
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
}

}  // namespace

// The card hears a station within 50 kHz of the channel tuned, and reports stereo.
TEST(SteppingSurvey, FindsEveryChannelTheCardHearsAndEndsWhereTheTunerWas) {
    // The flag after each frequency marks a mono station: 91.50 has it set and is the one expected
    // with stereo false. 88.20 lies between two channels, 100 kHz from both 88.10 and 88.30, so it
    // is missing from the four found.
    CardSurvey tuner({{88100, false}, {88200, false}, {91500, true}, {99100, false},
                      {107900, false}},
                     9530);
    tuner.dialog.startSurvey();

    EXPECT_FALSE(tuner.dialog.surveying());
    EXPECT_EQ(tuner.found(), (std::vector<Frequency>{8810, 9150, 9910, 10790}));
    std::vector<bool> stereo;
    for (const SurveyedStation& station : tuner.record.kept.stations) {
        stereo.push_back(station.stereo);
        // This card delivers no RDS and no measured strength, so the name stays empty, the
        // programme type is -1 and the signal has no value.
        EXPECT_EQ(station.name, "");
        EXPECT_EQ(station.programmeType, -1);
        EXPECT_FALSE(station.signal.has_value());
    }
    EXPECT_EQ(stereo, (std::vector<bool>{true, false, true, true}));

    const SurveyResult& result = tuner.dialog.lastSurvey();
    // (10790 - 8750) / 20 + 1 gives 103 channels, including both ends. Channel 88.10 is therefore
    // at index (8810 - 8750) / 20 = 3, and 88.30 at index 4.
    ASSERT_EQ(result.levels.size(), 103u);
    EXPECT_EQ(result.levelUnit, "%");
    EXPECT_DOUBLE_EQ(result.levels.front().megahertz, 87.5);
    EXPECT_DOUBLE_EQ(result.levels.back().megahertz, 107.9);
    EXPECT_EQ(result.levels[3].level, 100.0f);  // 88.10
    EXPECT_EQ(result.levels[4].level, 0.0f);

    // The card itself is asked as well as the state, because the dialog could show 95.30 while the
    // hardware was still on the last channel surveyed.
    EXPECT_EQ(tuner.virtualCard.receivedKHz(), kHzReceivedAt(9530));
    EXPECT_EQ(tuner.state.currentFrequency, 9530u);
    EXPECT_EQ(tuner.window.texts[ENT_FREQUENCY], "95.30");
    EXPECT_EQ(tuner.record.keeps, 1);
}

// Each channel is reached exactly as a scan step reaches it: the tuning word, the settling
// wait and one status read, with nothing shown in between; then the start is tuned again.
TEST(SteppingSurvey, EachStepIsTheScanStepsPortSequence) {
    // Starting at the last channel makes the first scan step wrap to 87.50, where a survey begins,
    // so both runs visit the channels in the same order. With status 0xFF no step finds a station,
    // and the scan goes once round the band: 103 steps of 50 port accesses, of which the last is
    // the status read.
    RecordedTuner scanned(10790);
    scanned.port.status = 0xFF;
    scanned.click(BTN_SCAN_UP);
    ASSERT_EQ(scanned.port.accesses.size(), 103u * 50u);

    RecordedTuner surveyed(10790);
    surveyed.port.status = 0xFF;
    surveyed.dialog.startSurvey();
    // The survey has 49 accesses more than the scan: the tune back to the start, which ends
    // without a status read.
    std::vector<PortAccess> steps(surveyed.port.accesses.begin(),
                                  surveyed.port.accesses.end() - 49);
    EXPECT_EQ(steps, scanned.port.accesses);
    // The scan's last step also tuned 107.90, so its final 50 accesses without the closing read
    // are exactly what the tune back must send.
    std::vector<PortAccess> back(surveyed.port.accesses.end() - 49,
                                 surveyed.port.accesses.end());
    EXPECT_EQ(back, std::vector<PortAccess>(scanned.port.accesses.end() - 50,
                                            scanned.port.accesses.end() - 1));

    // One wait for each channel and none after the tune back. The frequency text is set once, as
    // the last call, so the display does not run along with the survey.
    EXPECT_EQ(count(surveyed.window.calls, "sleep 50"), 103u);
    EXPECT_EQ(surveyed.window.calls.back(), "setItemText 201 107.90");
    EXPECT_EQ(count(surveyed.window.calls, "setItemText 201 107.90"), 1u);
}

// A survey is held at each step, as the event loop would run other events there.
TEST(SteppingSurvey, WhateverEndsItTheTunerIsBackWhereItWas) {
    // The expected frequencies count from 99.10, where the tuner was, and not from the channel the
    // survey had reached. Station up therefore gives 9910 + 20 = 9930, and the scan stops on its
    // first step because the only station is at 99.30. The lambdas capture nothing, which lets
    // them convert to plain function pointers.
    const struct {
        const char* what;
        void (*end)(TunerDialog&);
        Frequency tunedAfter;
    } cases[] = {
        {"cancel", [](TunerDialog& d) { d.cancelSurvey(); }, 9910},
        {"station up", [](TunerDialog& d) { d.command(BTN_STATION_UP); }, 9930},
        {"Set", [](TunerDialog& d) { d.command(BTN_SET_PICK); }, 9910},
        {"a scan", [](TunerDialog& d) { d.command(BTN_SCAN_UP); }, 9930},
        {"the window closing", [](TunerDialog& d) { d.destroy(); }, 9910},
    };
    for (const auto& c : cases) {
        CardSurvey tuner({{99300, false}}, 9910);
        tuner.window.holdSteps = true;
        tuner.dialog.startSurvey();
        // Ten releases out of 103 steps leave the survey well inside the band; the assertion below
        // guards that there is still something to end.
        for (int step = 0; step < 10; ++step) {
            tuner.window.release();
        }
        ASSERT_TRUE(tuner.dialog.surveying()) << c.what;
        c.end(tuner.dialog);
        // Waits may still be pending after the end, such as those of the scan just begun. Running
        // them out shows that no late step of the survey moves the tuner again.
        while (tuner.window.held) {
            tuner.window.release();
        }
        EXPECT_FALSE(tuner.dialog.surveying()) << c.what;
        EXPECT_EQ(tuner.virtualCard.receivedKHz(), kHzReceivedAt(c.tunedAfter)) << c.what;
        // A survey that was broken off must not replace the last complete one in the record.
        EXPECT_EQ(tuner.record.keeps, 0) << c.what;
    }
}

// The survey is held in the middle of a wait when the status timer fires. The tick must not touch
// the port at all, since an extra access would fall between the survey's own tune and its status
// read.
TEST(SteppingSurvey, TheStatusTicksLeaveTheCardToTheSurvey) {
    RecordedTuner tuner(9910);
    tuner.window.holdSteps = true;
    tuner.dialog.startSurvey();
    tuner.window.release();
    std::size_t before = tuner.port.accesses.size();
    tuner.dialog.timerTick(TIMER_STATUS);
    EXPECT_EQ(tuner.port.accesses.size(), before);
}

namespace {

// A radio with RDS: the name of a station comes two letters with each status read after a
// tune, as its segments arrive; a station may send no name at all.
class RdsBand final : public Receiver {
public:
    struct Station {
        std::string name;
        int programmeType;
        double decibels;
        bool stereo;
    };
    explicit RdsBand(std::map<Frequency, Station> stations) : stations_(std::move(stations)) {}

    std::string open() override { return {}; }
    void close() override {}
    void tuneTo(Frequency frequency) override {
        tuned_ = frequency;
        // Each tune starts the name over, so a survey that tuned again while waiting would lose
        // the letters it already had.
        reads_ = 0;
        ++tunes;
    }
    void setVolume(std::uint8_t) override {}
    std::uint8_t readStatus() override {
        ++reads_;
        auto station = stations_.find(tuned_);
        if (station == stations_.end()) {
            return STATUS_NO_SIGNAL | STATUS_MONO;
        }
        return station->second.stereo ? 0 : STATUS_MONO;
    }
    std::optional<SignalMeasure> signalMeasure() const override {
        auto station = stations_.find(tuned_);
        return SignalMeasure{station == stations_.end() ? 3.0 : station->second.decibels, 60,
                             "dB"};
    }
    // The first read after a tune brings no letters, and each later one adds two: "KX Radio" has 2
    // letters at the second read and all 8 at the fifth. substr cuts the length at the end of the
    // name, so further reads change nothing. The view points into the map's string, which stays
    // unchanged while the receiver lives.
    std::string_view stationName() const override {
        auto station = stations_.find(tuned_);
        if (station == stations_.end() || reads_ < 2) {
            return {};
        }
        std::string_view name = station->second.name;
        return name.substr(0, 2 * static_cast<std::size_t>(reads_ - 1));
    }
    int programmeType() const override {
        auto station = stations_.find(tuned_);
        return station == stations_.end() || reads_ < 2 ? -1 : station->second.programmeType;
    }
    ReceiverCapabilities capabilities() const override {
        // The settling time of 30 ms is unlike the card's 50, so the sleeps in the window show
        // that the receiver's own value is used.
        return {.ranges = {{8750, 10800}}, .rds = true, .signalMeasured = true,
                .settling = std::chrono::milliseconds(30)};
    }
    std::string displayName() const override { return "RDS radio"; }

    int tunes = 0;

private:
    std::map<Frequency, Station> stations_;
    Frequency tuned_ = 0;
    int reads_ = 0;
};

}  // namespace

TEST(SteppingSurvey, WaitsOnEachStationForItsWholeRdsName) {
    RdsBand radio({{8810, {"KX Radio", 10, 42.5, true}},
                   {9450, {"", -1, 20, false}},
                   {10150, {"<b>Jazz</b>", 14, 55, true}}});
    TunerState state;
    // 90.00 lies between the channels 89.90 and 90.10, so coming back to it cannot be mistaken for
    // a step of the survey.
    state.currentFrequency = 9000;
    RecordingWindow window;
    TunerDialog dialog(state, radio);
    dialog.initialize(window);
    window.calls.clear();
    radio.tunes = 0;
    dialog.startSurvey();

    const SurveyResult& result = dialog.lastSurvey();
    ASSERT_EQ(result.stations.size(), 3u);
    // The three stations cover a name that needs five reads, one that never arrives, so that
    // waiting for it must come to an end, and one of odd length that looks like markup and has to
    // come through unchanged.
    const struct {
        Frequency frequency;
        const char* name;
        int programmeType;
        double decibels;
        bool stereo;
    } expected[] = {{8810, "KX Radio", 10, 42.5, true},
                    {9450, "", -1, 20, false},
                    {10150, "<b>Jazz</b>", 14, 55, true}};
    for (std::size_t i = 0; i < 3; ++i) {
        const SurveyedStation& station = result.stations[i];
        EXPECT_EQ(station.frequency, expected[i].frequency);
        EXPECT_EQ(station.name, expected[i].name);
        EXPECT_EQ(station.programmeType, expected[i].programmeType);
        ASSERT_TRUE(station.signal.has_value());
        EXPECT_EQ(station.signal->value, expected[i].decibels);
        EXPECT_STREQ(station.signal->unit, "dB");
        EXPECT_EQ(station.stereo, expected[i].stereo);
    }
    EXPECT_EQ(result.levelUnit, "dB");
    ASSERT_EQ(result.levels.size(), 103u);
    // 87.50 has no station and keeps the 3 dB floor of the fake, while index 3 is 88.10 with its
    // 42.5 dB. The levels hold the receiver's measure here, not the 0 or 100 percent of the card.
    EXPECT_EQ(result.levels[0].level, 3.0f);
    EXPECT_EQ(result.levels[3].level, 42.5f);
    // Every channel is tuned once, and the start once more at the end.
    EXPECT_EQ(radio.tunes, 103 + 1);
    // The wait for a name must not be booked as another settling wait: there is one "sleep 30" for
    // each channel, even where more reads were needed.
    EXPECT_EQ(count(window.calls, "sleep 30"), 103u);
    EXPECT_EQ(state.currentFrequency, 9000u);
}

namespace {

// A receiver with a survey of its own, done in two steps.
class OwnWay final : public BandSurvey {
public:
    // The first two calls return a wait of 7 ms and the third returns no value, which ends the
    // survey. assign replaces the list, so the second step still leaves one station and not two.
    std::optional<std::chrono::milliseconds> step() override {
        if (++steps_ > 2) {
            return std::nullopt;
        }
        stations_.assign(1, SurveyedStation{});
        stations_[0].frequency = 9800;
        stations_[0].name = "Own";
        return std::chrono::milliseconds(7);
    }
    double progress() const override { return steps_ / 2.0; }
    const std::vector<SurveyedStation>& stations() const override { return stations_; }
    const std::vector<BandLevel>& levels() const override { return levels_; }
    const char* levelUnit() const override { return "dB"; }

private:
    int steps_ = 0;
    std::vector<SurveyedStation> stations_;
    std::vector<BandLevel> levels_{{98.0, -20.0f}};
};

class SurveyingRadio final : public Receiver {
public:
    std::string open() override { return {}; }
    void close() override {}
    void tuneTo(Frequency) override { ++tunes; }
    void setVolume(std::uint8_t) override {}
    std::uint8_t readStatus() override { return STATUS_NO_SIGNAL; }
    std::string displayName() const override { return "SDR"; }
    // Each call gives the caller a fresh survey to own, with its step count at zero.
    std::unique_ptr<BandSurvey> surveyBand(const Band&) override {
        return std::make_unique<OwnWay>();
    }
    int tunes = 0;
};

struct CountingWatcher final : SurveyWatcher {
    void surveyChanged() override { ++changes; }
    int changes = 0;
};

}  // namespace

// The odd wait of 7 ms and the name "Own" can only come from OwnWay, and a single tune shows that
// the channel-by-channel survey did not run beside it.
TEST(SteppingSurvey, AReceiversOwnWayIsTakenWhereItHasOne) {
    SurveyingRadio radio;
    TunerState state;
    state.currentFrequency = 9000;
    RecordingWindow window;
    TunerDialog dialog(state, radio);
    dialog.initialize(window);
    CountingWatcher watcher;
    dialog.addSurveyWatcher(watcher);
    window.calls.clear();
    radio.tunes = 0;
    dialog.startSurvey();

    EXPECT_EQ(count(window.calls, "sleep 7"), 2u);
    ASSERT_EQ(dialog.lastSurvey().stations.size(), 1u);
    EXPECT_EQ(dialog.lastSurvey().stations[0].name, "Own");
    EXPECT_EQ(dialog.lastSurvey().levelUnit, "dB");
    EXPECT_EQ(radio.tunes, 1);  // back where it was
    EXPECT_EQ(watcher.changes, 4);  // two steps, the tune back and the end
}

namespace {

// Without decibels the station has no signal at all, as one heard by the card, which is different
// from a signal of 0 dB.
SurveyedStation heard(Frequency frequency, std::optional<double> decibels) {
    SurveyedStation station;
    station.frequency = frequency;
    if (decibels) {
        station.signal = SignalMeasure{*decibels, 60, "dB"};
    }
    return station;
}

}  // namespace

// Choosing and ordering are separate: of 20, 45, 30, 45 and 10 dB the limit of 3 takes both 45s
// and the 30, which then stand by frequency and not by strength. A limit above the number of
// stations returns them all.
TEST(SurveyPresets, TheStrongestAreTakenAndListedByFrequency) {
    std::vector<SurveyedStation> stations = {heard(8810, 20), heard(9150, 45), heard(9910, 30),
                                             heard(10110, 45), heard(10790, 10)};
    EXPECT_EQ(strongestStations(stations, 3), (std::vector<Frequency>{9150, 9910, 10110}));
    EXPECT_EQ(strongestStations(stations, 12).size(), 5u);

    // With a limit of 2 the one measured station stays in, and of the two unmeasured ones the
    // lower frequency is taken.
    std::vector<SurveyedStation> card = {heard(8810, {}), heard(9150, 5), heard(9910, {})};
    EXPECT_EQ(strongestStations(card, 2), (std::vector<Frequency>{8810, 9150}));
}

// Through Set and the preset buttons, as the user stores; the thirteenth has no preset.
TEST(SurveyPresets, StoresIntoTheDescribedPresetsAndTunesBack) {
    PresetTable presets{};
    presets[11] = 9990;
    RecordedTuner tuner(9530, presets);
    std::vector<Frequency> found;
    // The upper bound is included, which gives 13 frequencies, 87.50 to 89.90, one more than there
    // are presets.
    for (Frequency f = 8750; f <= 8750 + 12 * 20; f += 20) {
        found.push_back(f);
    }
    storeAsPresets(tuner.dialog, {8810, 9150, 10790});
    EXPECT_EQ(tuner.state.presets[0], 8810u);
    EXPECT_EQ(tuner.state.presets[1], 9150u);
    EXPECT_EQ(tuner.state.presets[2], 10790u);
    // Three stations fill only the first three slots; the empty fourth and the filled twelfth must
    // be left as they were.
    EXPECT_EQ(tuner.state.presets[3], 0u);
    EXPECT_EQ(tuner.state.presets[11], 9990u);
    EXPECT_EQ(tuner.state.currentFrequency, 9530u);
    EXPECT_EQ(tuner.window.texts[ENT_FREQUENCY], "95.30");
    // Storing goes through set mode, so it must also be left again, or the next press of a preset
    // button would store instead of tune.
    EXPECT_FALSE(tuner.dialog.setMode());
    EXPECT_EQ(tuner.window.texts[BTN_SET_PICK], "Set");

    storeAsPresets(tuner.dialog, found);
    for (std::size_t slot = 0; slot < 12; ++slot) {
        EXPECT_EQ(tuner.state.presets[slot], found[slot]);
    }
}

// Where the tuner was need not be a channel a typed frequency could name: a fine step's top, a
// fine step off the grid, a frequency loaded as stored. The card is told it again, last.
TEST(SurveyPresets, TheTunerGoesBackExactlyWhereItWasOnOrOffTheGrid) {
    for (Frequency before : {10800u, 10795u, 8805u, 8750u, 0u}) {
        SCOPED_TRACE(before);
        RecordedTuner tuner(before);
        storeAsPresets(tuner.dialog, {8810, 9150});
        EXPECT_EQ(tuner.state.presets[0], 8810u);
        EXPECT_EQ(tuner.state.presets[1], 9150u);
        EXPECT_EQ(tuner.state.currentFrequency, before);
        char text[FORMATTED_FREQUENCY_SIZE];
        formatFrequencyText(text, before);
        EXPECT_EQ(tuner.window.texts[ENT_FREQUENCY], text);

        // A second tuner that only makes the return gives the expected port accesses. The end of
        // the first tuner's recording must match them, so nothing may be sent to the card after
        // the return.
        RecordedTuner alone(8810);
        alone.dialog.returnTo(before);
        std::vector<PortAccess> tune = alone.port.accesses;
        // std::equal with three iterators does not check the length of the second range, so a
        // shorter recording has to stop the test before the subtraction below.
        ASSERT_GE(tuner.port.accesses.size(), tune.size());
        EXPECT_TRUE(std::equal(tune.begin(), tune.end(), tuner.port.accesses.end() - tune.size()));
    }
}
