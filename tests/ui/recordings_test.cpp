/*
 * Tests the starting, stopping and timing of recordings against a fake sound, a scripted receiver
 * and a clock that the test moves by hand. Time passes for the code under test only when a test
 * changes the clock and calls tick, which starts due timers, ends finished ones and returns what
 * the user should be told. An empty string stands for nothing to tell, or for success where
 * something was asked. Lists of timers handed over for saving are collected, so tests can also
 * check what would be kept. The last tests cover the parsing of times and lengths on their own.
 */
#include "ui/recordings.h"

#include <gtest/gtest.h>

#include "receiver/played_sound.h"
#include "receiver/receiver_switch.h"
#include "support/recording_window.h"
#include "support/scripted_receiver.h"
#include "ui/tuner_listener.h"
#include "ui/tuner_dialog.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// The sound a receiver plays, as far as recording goes: it keeps what it was asked.
struct RecordedSound final : PlayedSound {
    unsigned sampleRate() const override { return 48000; }
    // Keeps the request and reports an active recording at once. The path ends in .flac whatever
    // format is asked for, which is why the opus test expects that ending too. The return value is
    // the refusal, empty unless a test sets it.
    std::string startRecording(const RecordingRequest& request) override {
        requests.push_back(request);
        progress = {true, request.folder + "/" + request.station + ".flac", 0, 0, 0, ""};
        return refusal;
    }
    // Only the active flag changes, so the path is still there for the message about where the
    // recording is kept.
    RecordingProgress stopRecording() override {
        ++stops;
        progress.active = false;
        return progress;
    }
    RecordingProgress recordingProgress() const override { return progress; }
    // Live throughout: pausing is not what these tests are about.
    std::string pause() override { return {}; }
    void resume() override {}
    void goLive() override {}
    void playBehindLive(std::uint64_t) override {}
    bool paused() const override { return false; }
    bool timeShifted() const override { return false; }
    std::uint64_t framesBehindLive() const override { return 0; }
    std::string takeTimeShiftNotice() override { return {}; }

    std::vector<RecordingRequest> requests;
    int stops = 0;
    RecordingProgress progress;
    std::string refusal;
};

// Hands out one receiver that never changes. Tests set the sound pointer, and clear it to act out
// a receiver whose sound has ended.
struct OneReceiver final : ReceiverSwitch {
    explicit OneReceiver(Receiver& receiver) : receiver_(receiver) {}
    Receiver& current() override { return receiver_; }
    const std::string& currentChoice() const override { return choice_; }
    std::vector<ReceiverOffer> offers() const override { return {}; }
    std::string switchTo(const std::string&) override { return {}; }
    bool soundPlayed() const override { return true; }
    std::string setSoundPlayed(bool) override { return {}; }
    PlayedSound* playedSound() override { return sound; }

    PlayedSound* sound = nullptr;

private:
    Receiver& receiver_;
    std::string choice_ = "virtual-sdr";
};

// Counts what the bus would publish: each start and end of a recording.
struct RecordingChanges final : TunerListener {
    // Adds one for a recording change and nothing for others, so the tunes that timers cause do
    // not disturb the count.
    void tunerChanged(TunerChange what) override { told += what == TunerChange::Recording; }
    int told = 0;
};

struct RecordingsTest : testing::Test {
    TunerState state;
    ScriptedReceiver receiver{"Virtual SDR"};
    RecordingWindow window;
    TunerDialog dialog{state, receiver};
    RecordedSound sound;
    OneReceiver receivers{receiver};
    // A fixed starting moment; tests add seconds to it, so none has to wait.
    Clock::time_point now = Clock::time_point(1714572000s);
    std::vector<std::vector<RecordingTimer>> saved;
    RecordingChanges changes;
    // Starts with no timers. The save function notes each list and returns an empty string,
    // meaning it was saved; the clock function returns the member above. Both capture the fixture,
    // so the members they use are declared earlier.
    Recordings recordings{dialog,
                          {},
                          [this](const std::vector<RecordingTimer>& timers) {
                              saved.push_back(timers);
                              return std::string();
                          },
                          [this] { return now; }};

    void SetUp() override {
        state.currentFrequency = 8750;
        // Presets count from 1 for the user and from 0 here, so this is preset 3.
        state.presets[2] = 10110;
        receivers.sound = &sound;
        dialog.offerReceivers(receivers);
        dialog.initialize(window);
        recordings.useFolder("/music/kxtune");
        // Set after the window has opened, so the count starts with what the test does.
        dialog.setListener(&changes);
        receiver.calls.clear();
    }

    std::int64_t seconds() const { return Clock::to_time_t(now); }
    // Looks through all calls since the last clear, so a test that cares when a tune happened has
    // to clear the calls first.
    bool tunedTo(Frequency f) const {
        return std::find(receiver.calls.begin(), receiver.calls.end(),
                         "tuneTo " + std::to_string(f)) != receiver.calls.end();
    }
};

TEST_F(RecordingsTest, aRecordingIsNamedAndTaggedByWhatIsTunedAndStopsWhereItIsKept) {
    ASSERT_EQ(recordings.start(RecordingFormat::opus), "");
    ASSERT_EQ(sound.requests.size(), 1u);
    const RecordingRequest& request = sound.requests[0];
    EXPECT_EQ(request.folder, "/music/kxtune");
    // No station name was set, so the frequency text takes its place, also in the file name.
    EXPECT_EQ(request.station, "87.50 MHz");
    EXPECT_EQ(request.frequency, "87.50 MHz");
    EXPECT_EQ(request.receiver, "Virtual SDR");
    EXPECT_EQ(request.start, now);
    EXPECT_EQ(request.format, RecordingFormat::opus);
    EXPECT_TRUE(recordings.recording());
    EXPECT_EQ(recordings.start(), "A recording is under way already.");
    EXPECT_EQ(changes.told, 1);
    EXPECT_EQ(recordings.stop(), "The recording is kept in /music/kxtune/87.50 MHz.flac.");
    EXPECT_FALSE(recordings.recording());
    EXPECT_EQ(recordings.stop(), "Nothing is being recorded.");
    // One start and one stop. The refused second start and the stop with nothing to stop are not
    // told to the listener.
    EXPECT_EQ(changes.told, 2);
}

TEST_F(RecordingsTest, whatEndsARecordingOnItsOwnIsToldOnce) {
    ASSERT_EQ(recordings.start(), "");
    EXPECT_EQ(recordings.tick(), "");
    EXPECT_EQ(changes.told, 1);
    // The sound ends by itself, with its own reason. The next tick passes the reason on and the
    // one after is silent.
    sound.progress = {
        false, "/music/kxtune/x.flac", 9, 1000, 0, "The recording ends: the disk is full."};
    EXPECT_EQ(recordings.tick(), "The recording ends: the disk is full.");
    EXPECT_FALSE(recordings.recording());
    EXPECT_EQ(recordings.tick(), "");
    // The listener hears of the end once, as of a stop.
    EXPECT_EQ(changes.told, 2);

    // A switch to another receiver ends the sound, and with it the recording.
    ASSERT_EQ(recordings.start(), "");
    // With the pointer gone the new sound state cannot be asked for through the switch, yet the
    // message still has to name the file.
    receivers.sound = nullptr;
    EXPECT_EQ(recordings.tick(),
              "The recording ended with the receiver's sound. It is kept in "
              "/music/kxtune/87.50 MHz.flac.");
    EXPECT_FALSE(recordings.recording());
    // Two recordings, each with one start and one end.
    EXPECT_EQ(changes.told, 4);
    EXPECT_EQ(recordings.start(),
              "There is nothing to record: kxtune plays no sound for this receiver.");
}

TEST_F(RecordingsTest, aTimerTunesThereRecordsForItsLengthAndTunesBack) {
    // The fields are start, length in seconds, frequency and preset; 0 marks the one of the last
    // two that is not used.
    RecordingTimer timer{seconds() + 60, 120, 9910, 0};
    ASSERT_EQ(recordings.addTimer(timer), "");
    EXPECT_EQ(saved.back(), std::vector<RecordingTimer>{timer});
    EXPECT_EQ(recordings.tick(), "");
    EXPECT_TRUE(sound.requests.empty());

    // A timer is due at its very second, not only after it.
    now += 60s;
    EXPECT_EQ(recordings.tick(), "");
    EXPECT_TRUE(tunedTo(9910));
    ASSERT_EQ(sound.requests.size(), 1u);
    EXPECT_EQ(sound.requests[0].frequency, "99.10 MHz");
    EXPECT_TRUE(saved.back().empty()) << "a timer that ran is no longer kept";

    // One second before the end of the 120 the recording still runs; the next second ends it.
    now += 119s;
    recordings.tick();
    EXPECT_TRUE(recordings.recording());
    // Forgets the earlier calls, so the tune to 87.50 found below can only be the return.
    receiver.calls.clear();
    now += 1s;
    EXPECT_EQ(recordings.tick(), "The recording is kept in /music/kxtune/99.10 MHz.flac.");
    EXPECT_EQ(sound.stops, 1);
    EXPECT_TRUE(tunedTo(8750));
    EXPECT_EQ(state.currentFrequency, 8750u);
}

TEST_F(RecordingsTest, aPresetTimerRecallsThePresetAndAMissedOneIsToldAndDropped) {
    ASSERT_EQ(recordings.addTimer({seconds() + 10, 60, 0, 3}), "");
    // This one ended 540 seconds ago: it began 600 seconds back and lasted 60. It is accepted when
    // added, and the tick reports it as missed without tuning.
    ASSERT_EQ(recordings.addTimer({seconds() - 600, 60, 9910, 0}), "");
    EXPECT_NE(recordings.timersText().find("preset 3 at"), std::string::npos);

    std::string told = recordings.tick();
    EXPECT_NE(told.find("was missed"), std::string::npos) << told;
    EXPECT_FALSE(tunedTo(9910));
    now += 10s;
    recordings.tick();
    EXPECT_TRUE(tunedTo(10110));
    // The preset timer alone made a recording.
    EXPECT_EQ(sound.requests.size(), 1u);
    EXPECT_EQ(recordings.timersText(), "");
}

TEST_F(RecordingsTest, aTimerThatCannotRecordTunesBackAndSaysWhy) {
    sound.refusal = "There is no sound to record: the sound system cannot be used.";
    // Due at once, so a single tick tunes, is refused by the sound and tunes back.
    ASSERT_EQ(recordings.addTimer({seconds(), 60, 9910, 0}), "");
    std::string told = recordings.tick();
    EXPECT_NE(told.find("did not start: There is no sound"), std::string::npos) << told;
    EXPECT_EQ(state.currentFrequency, 8750u);
}

TEST_F(RecordingsTest, timersThatCannotBeAreRefusedAndNotSaved) {
    // The one accepted timer covers seconds 3600 to 7200 from now, and the last case below is
    // measured against it: 3000 plus 601 ends at 3601, one second inside.
    ASSERT_EQ(recordings.addTimer({seconds() + 3600, 3600, 9910, 0}), "");
    const struct {
        RecordingTimer timer;
        const char* problem;
    } cases[] = {
        {{seconds(), 0, 9910, 0}, "A timed recording lasts a second to a day."},
        {{seconds(), LONGEST_TIMED_RECORDING + 1, 9910, 0},
         "A timed recording lasts a second to a day."},
        {{seconds(), 60, 0, 0},
         "A timed recording needs one station: a frequency or a preset from 1 to 12."},
        {{seconds(), 60, 9910, 3},
         "A timed recording needs one station: a frequency or a preset from 1 to 12."},
        {{seconds(), 60, 0, 13},
         "A timed recording needs one station: a frequency or a preset from 1 to 12."},
        {{seconds(), 60, 0, 1}, "Preset 1 is empty."},
        {{seconds(), 60, 12000, 0}, "120.00 MHz is no frequency from 87.50 to 107.90 MHz."},
        {{seconds() + 3000, 601, 9910, 0}, "It overlaps the timed recording of "},
    };
    for (const auto& refused : cases) {
        std::string problem = recordings.addTimer(refused.timer);
        // Compares only the beginning, because the overlap message goes on to say which timer is
        // in the way.
        EXPECT_EQ(problem.substr(0, std::string(refused.problem).size()), refused.problem);
    }
    EXPECT_EQ(recordings.timers().size(), 1u);
    // The single save is from the accepted timer; a refusal must not write the list again.
    EXPECT_EQ(saved.size(), 1u);
}

TEST(RecordingTimerWords, timesAndLengthsAreReadAsPeopleWriteThem) {
    // Minutes since midnight: 7 times 60 plus 30. An hour may have one digit, but minutes need
    // two, so 12:3 is refused below.
    EXPECT_EQ(minuteOfDay("07:30"), 450);
    EXPECT_EQ(minuteOfDay("7:05"), 425);
    EXPECT_EQ(minuteOfDay("23:59"), 1439);
    for (const char* wrong : {"24:00", "12:60", "1230", "12:3", ":30", "12:30:00", "", "ab:cd"}) {
        EXPECT_EQ(minuteOfDay(wrong), std::nullopt) << wrong;
    }
    // A bare number means minutes, and 1:30 is hours and minutes. Units go from large to small
    // without repeats, so 30m1h and 1h1h fail. For 1h2m3s the sum is 3600 + 120 + 3. A day is the
    // longest length accepted, zero is refused, and the eleven-digit number must be refused rather
    // than wrap round in 32 bits.
    const struct {
        const char* text;
        std::optional<std::uint32_t> seconds;
    } lengths[] = {
        {"90", 5400}, {"90m", 5400},  {"1h", 3600},        {"1h30m", 5400},
        {"45s", 45},  {"1:30", 5400}, {"1h2m3s", 3723},    {"24h", 86400},
        {"25h", {}},  {"0", {}},      {"m", {}},           {"30m1h", {}},
        {"1:75", {}}, {"", {}},       {"99999999999", {}}, {"1h1h", {}},
    };
    for (const auto& length : lengths) {
        EXPECT_EQ(durationSeconds(length.text), length.seconds) << length.text;
    }
}

TEST(RecordingTimerWords, theNextOccurrenceIsTodayOrTomorrow) {
    auto now = Clock::now();
    std::int64_t next = nextOccurrence(12 * 60, now);
    std::int64_t from = Clock::to_time_t(now);
    // Strictly later, so at noon itself the answer is the next day's noon.
    EXPECT_GT(next, from);
    // Allows 25 hours because a local day lasts that long when the clocks go back.
    EXPECT_LE(next, from + 25 * 3600);
    std::time_t at = next;
    // Converted back to local time, since the minute of day is meant in the user's own time zone.
    std::tm local{};
    localtime_r(&at, &local);
    EXPECT_EQ(local.tm_hour * 60 + local.tm_min, 12 * 60);
}

}  // namespace
