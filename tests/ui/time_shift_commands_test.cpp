/*
 * Tests pausing live radio and playing on behind it, through the dialog's commands and the real
 * sound output. A test opens the dialog either with that output or with none, writes sound in
 * tenths of a second, and reads back how far playing lags behind live. With sound to keep, a pause
 * stores it; without, a pause falls back to muting the receiver. The environment has to be set
 * before the output starts, and the dialog has to be opened before any command.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "receiver/receiver_switch.h"
#include "resources/resource_ids.h"
#include "sound/audio_output.h"
#include "support/recording_window.h"
#include "support/scripted_receiver.h"
#include "support/temporary_directory.h"
#include "ui/tuner_dialog.h"

namespace {

using namespace std::chrono_literals;

// One radio, whose sound kxtune plays or not.
class OneRadio final : public ReceiverSwitch {
public:
    // A null sound stands for a receiver whose sound is not played here, and soundPlayed follows
    // from it.
    OneRadio(Receiver& radio, PlayedSound* sound) : radio_(radio), sound_(sound) {}

    Receiver& current() override { return radio_; }
    const std::string& currentChoice() const override { return choice_; }
    std::vector<ReceiverOffer> offers() const override { return {{choice_, "Radio"}}; }
    std::string switchTo(const std::string&) override { return {}; }
    bool soundPlayed() const override { return sound_ != nullptr; }
    std::string setSoundPlayed(bool) override { return {}; }
    PlayedSound* playedSound() override { return sound_; }

private:
    Receiver& radio_;
    PlayedSound* sound_;
    std::string choice_ = "radio";
};

struct CountingListener final : TunerListener {
    int timeShifts = 0;
    void tunerChanged(TunerChange what) override { timeShifts += what == TunerChange::TimeShift; }
};

// A radio on the real sound output, with no sound server to play on: the output takes sound at
// its fallback rate all the same, and the test writes it as a receiver's thread would.
class TimeShiftCommands : public testing::Test {
protected:
    void SetUp() override {
        setenv("TMPDIR", temporary.path().c_str(), 1);
        // Names a socket that does not exist in the temporary folder, so a sound server running on
        // the machine is never used.
        setenv("PULSE_SERVER", ("unix:" + (temporary.path() / "none").string()).c_str(), 1);
        output.start("pause");
        ASSERT_GT(output.sampleRate(), 0u);
        // Lets the radio mute, which the test without played sound depends on.
        radio.muting = true;
        state.currentFrequency = 9910;
    }
    void TearDown() override {
        unsetenv("TMPDIR");
        unsetenv("PULSE_SERVER");
    }

    // Receivers are offered before the dialog is initialized. The records are cleared last, so
    // tests see neither the opening tune nor its window calls.
    void openWith(PlayedSound* sound) {
        receivers = std::make_unique<OneRadio>(radio, sound);
        dialog.offerReceivers(*receivers);
        dialog.initialize(window);
        dialog.setListener(&listener);
        window.calls.clear();
        radio.calls.clear();
    }
    // A tenth of a second of the programme, from the receiver's thread.
    void receive() {
        // A tenth of the rate in frames, times two channels: at 48000 that is 4800 frames or 9600
        // samples.
        std::vector<float> tenth(output.sampleRate() / 10 * 2, 0.25f);
        output.write(tenth);
    }
    bool noticeShown(const std::string& part) const {
        return std::any_of(window.calls.begin(), window.calls.end(), [&](const std::string& call) {
            return call.starts_with("showNotice") && call.find(part) != std::string::npos;
        });
    }

    // Declared first and so destroyed last, after the output that may still keep files in the
    // folder.
    TemporaryDirectory temporary;
    AudioOutput output;
    ScriptedReceiver radio;
    TunerState state;
    RecordingWindow window;
    TunerDialog dialog{state, radio};
    CountingListener listener;
    std::unique_ptr<OneRadio> receivers;
};

TEST_F(TimeShiftCommands, PauseKeepsThePlayedProgrammeAndPlayGoesOnBehindLive) {
    openWith(&output);
    ASSERT_TRUE(dialog.canTimeShift());
    dialog.pause();
    receive();
    EXPECT_TRUE(dialog.paused());
    EXPECT_FALSE(dialog.muted()) << "kept, not muted";
    EXPECT_EQ(dialog.behindLive(), 100ms);
    dialog.play();
    // While playing, a tenth comes in and a tenth goes out, so the distance to live stays at 100
    // ms.
    receive();
    EXPECT_FALSE(dialog.paused());
    EXPECT_EQ(dialog.behindLive(), 100ms) << "the delay stays";
    dialog.playBehindLive(40ms);
    receive();
    EXPECT_EQ(dialog.behindLive(), 40ms);
    dialog.playBehindLive(0ms);
    EXPECT_EQ(dialog.behindLive(), 0ms) << "zero is live";
    // One for the pause, one for play and one for each of the two jumps.
    EXPECT_EQ(listener.timeShifts, 4);
    EXPECT_EQ(radio.calls, std::vector<std::string>()) << "the receiver is not asked to mute";
}

TEST_F(TimeShiftCommands, EveryTuneReturnsToLive) {
    openWith(&output);
    // A station step, a fine step and a scan: kept sound belongs to the old station, so each has
    // to drop it and end the pause.
    for (std::uint16_t button : {BTN_STATION_UP, BTN_FINE_DOWN, BTN_SCAN_UP}) {
        dialog.pause();
        receive();
        ASSERT_EQ(dialog.behindLive(), 100ms);
        dialog.command(button);
        EXPECT_FALSE(dialog.paused()) << button;
        EXPECT_EQ(dialog.behindLive(), 0ms) << button;
        // Ends the scan that the last button starts, before the fixture is taken down.
        dialog.stopScan();
    }
}

TEST_F(TimeShiftCommands, WhereNoSoundIsPlayedPauseMutesAndPlayUnmutes) {
    openWith(nullptr);
    EXPECT_FALSE(dialog.canTimeShift());
    dialog.pause();
    EXPECT_TRUE(dialog.muted());
    EXPECT_FALSE(dialog.paused());
    dialog.play();
    EXPECT_FALSE(dialog.muted());
    // Here the receiver itself is asked, and the dialog reports muted rather than paused.
    EXPECT_EQ(radio.calls, (std::vector<std::string>{"mute", "unmute"}));
    EXPECT_EQ(dialog.behindLive(), 0ms);
}

TEST_F(TimeShiftCommands, WithoutATemporaryFolderSaysWhyAndPlaysOnLive) {
    std::string missing = (temporary.path() / "gone").string();
    // Changed after the output has started, so the failure shows that the folder is looked up when
    // pausing.
    setenv("TMPDIR", missing.c_str(), 1);
    openWith(&output);
    dialog.pause();
    EXPECT_TRUE(noticeShown("Live radio cannot be paused")) << "told";
    EXPECT_TRUE(noticeShown(missing));
    EXPECT_FALSE(dialog.paused());
    EXPECT_FALSE(dialog.muted());
    receive();
    EXPECT_EQ(dialog.behindLive(), 0ms);
    // The pause never took hold, so the listener has no change to hear of.
    EXPECT_EQ(listener.timeShifts, 0);
}

}  // namespace
