/*
 * Drives the tuner logic with a scripted receiver and a window that records its calls as text, and
 * checks what reaches each of them. A test sets the receiver's status, station name or text, lets
 * a timer tick or a command run, and compares the recorded calls, often including their order. The
 * fixture opens the dialog first and clears both records, so that a test sees only what it caused.
 * Covered are the title and tool tip, problem notices, switching receivers, scans, and when a
 * status counts as measured.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "resources/resource_ids.h"
#include "support/recording_window.h"
#include "support/scripted_receiver.h"
#include "ui/tuner_dialog.h"

namespace {

// Ends in a space, so on its own it equals the call that sets an empty tool tip.
const std::string TOOL_TIP = "setItemToolTip " + std::to_string(ENT_FREQUENCY) + " ";

// The tuner logic on a receiver that is not the card: what it shows beyond the card's controls.
struct ReceiverDisplayTest : testing::Test {
    TunerState state;
    ScriptedReceiver radio{"USB radio"};
    RecordingWindow window;
    // Declared after the state and the receiver it is built on, so it is also destroyed before
    // them.
    TunerDialog dialog{state, radio};

    void SetUp() override {
        state.currentFrequency = 9910;
        state.volumeLevel = 1;
        dialog.initialize(window);
        window.calls.clear();
        radio.calls.clear();
    }

    // Clears the record first, so the result holds the calls of this one tick.
    std::vector<std::string> tick() {
        window.calls.clear();
        dialog.timerTick(TIMER_STATUS);
        return window.calls;
    }
};

TEST_F(ReceiverDisplayTest, TheReceiversNameIsTheTitle) {
    RecordingWindow other;
    ScriptedReceiver named{"Silicon Labs Si470x FM Radio Receiver"};
    TunerDialog logic(state, named);
    logic.initialize(other);
    // The entry is the second call because loading the application picture comes first; 1001 is
    // the handle the recording window gave for that picture.
    EXPECT_EQ(other.calls[1], "addWindowListEntry Silicon Labs Si470x FM Radio Receiver 1001");
}

TEST_F(ReceiverDisplayTest, RdsNameAndTextShowInTheTitleAndToolTipOnlyWhenTheyChange) {
    // With both low bits clear there is a signal and it is stereo, so the first tick posts both
    // pictures along with the texts.
    radio.status = 0;
    radio.station = "KX ONE";
    EXPECT_EQ(tick(), (std::vector<std::string>{
                          "postIconPicture 301 1004",
                          "postIconPicture 302 1002",
                          "setTitle USB radio - KX ONE",
                          TOOL_TIP + "KX ONE",
                      }));
    EXPECT_EQ(tick(), std::vector<std::string>{});

    radio.text = "Morning news";
    EXPECT_EQ(tick(), std::vector<std::string>{TOOL_TIP + "KX ONE\nMorning news"});

    // Without a name the title loses its separator too, and the tool tip starts with the text
    // instead of an empty line.
    radio.station.clear();
    EXPECT_EQ(tick(), (std::vector<std::string>{"setTitle USB radio", TOOL_TIP + "Morning news"}));
}

TEST_F(ReceiverDisplayTest, ARetuneForgetsTheRdsTextsAtOnce) {
    radio.station = "KX ONE";
    radio.text = "Morning news";
    tick();
    window.calls.clear();
    // One station up is 20 hundredths of a MHz, from 99.10 to 99.30. No tick runs before the
    // check, so the texts must go with the tune itself.
    dialog.command(BTN_STATION_UP);
    EXPECT_EQ(window.calls, (std::vector<std::string>{
                                "setItemText 201 99.30",
                                "setTitle USB radio",
                                TOOL_TIP,
                            }));
}

TEST_F(ReceiverDisplayTest, AProblemIsShownOnceWhereverItArises) {
    const struct {
        const char* where;
        void (*act)(TunerDialog&);
    } cases[] = {
        {"tick", [](TunerDialog& d) { d.timerTick(TIMER_STATUS); }},
        {"tune", [](TunerDialog& d) { d.command(BTN_FINE_UP); }},
        {"volume", [](TunerDialog& d) { d.control(SLD_VOLUME, SLN_CHANGE, 50); }},
        {"scan", [](TunerDialog& d) { d.command(BTN_SCAN_UP); }},
    };
    for (const auto& c : cases) {
        window.calls.clear();
        // The same text is set again for the next case and has to be shown again there, while the
        // second act within a case must stay quiet.
        radio.problem = "The radio went away.";
        c.act(dialog);
        c.act(dialog);
        EXPECT_EQ(
            std::count(window.calls.begin(), window.calls.end(), "showNotice The radio went away."),
            1)
            << c.where;
    }
}

TEST_F(ReceiverDisplayTest, SwitchingReceiversAppliesVolumeAndFrequencyAndForgetsTheOldTexts) {
    radio.station = "KX ONE";
    tick();
    window.calls.clear();
    radio.calls.clear();

    ScriptedReceiver card{"Norvik/KX FM Radio Card"};
    dialog.useReceiver(card);
    EXPECT_EQ(&dialog.receiver(), &card);
    // The volume goes out before the frequency, so the new receiver does not start on the station
    // at a level the user did not choose.
    EXPECT_EQ(card.calls, (std::vector<std::string>{"setVolume 1", "tuneTo 9910"}));
    EXPECT_EQ(window.calls, (std::vector<std::string>{
                                "setTitle Norvik/KX FM Radio Card",
                                TOOL_TIP,
                                "setItemText 201 99.10",
                            }));
    EXPECT_EQ(radio.calls, std::vector<std::string>{}) << "the old receiver is left alone";

    // The next tick reads the new receiver and keeps the indicators' comparison going.
    card.status = STATUS_MONO;
    // Only the signal picture changes. The stereo indicator already showed mono, and a switch does
    // not make the dialog post it afresh.
    EXPECT_EQ(tick(), std::vector<std::string>{"postIconPicture 302 1002"});
}

TEST_F(ReceiverDisplayTest, AScanStopsOnWhicheverReceiverHearsAStation) {
    state.currentFrequency = 8750;
    int reads = 0;
    window.onSleep = [&] {
        // The sleep comes between a step's tune and its reading, so the third sleep belongs to the
        // third step: 87.70, 87.90, then 88.10 MHz, where the signal is heard.
        if (++reads == 3) {
            radio.status = STATUS_MONO;
        }
    };
    dialog.command(BTN_SCAN_UP);
    EXPECT_EQ(state.currentFrequency, 8810);
}

TEST_F(ReceiverDisplayTest, NoStatusTickAsksTheReceiverDuringAScan) {
    // Held steps leave the scan waiting in its first sleep, tuned to 99.30, so that a timer tick
    // can be slipped in.
    window.holdSteps = true;
    dialog.command(BTN_SCAN_UP);
    radio.calls.clear();
    dialog.timerTick(TIMER_STATUS);
    EXPECT_EQ(radio.calls, std::vector<std::string>{});
    window.release();  // the step's own reading, then the next step
    EXPECT_EQ(radio.calls, (std::vector<std::string>{"readStatus", "tuneTo 9950"}));
    // Once the scan has ended the status timer takes over the readings again.
    dialog.stopScan();
    radio.calls.clear();
    dialog.timerTick(TIMER_STATUS);
    EXPECT_EQ(radio.calls, std::vector<std::string>{"readStatus"});
}

// What the bus and the screen reader are told is only ever a status measured at the frequency
// tuned now.
TEST_F(ReceiverDisplayTest, TheStatusIsMeasuredOnlyAfterTheTickThatFollowsATune) {
    // Opening the window tunes but reads nothing, so there is no measurement until the first tick.
    radio.status = 0;
    EXPECT_FALSE(dialog.statusMeasured()) << "nothing asked since the window opened";
    tick();
    EXPECT_TRUE(dialog.statusMeasured());
    // The tune alone withdraws the measurement; it does not wait for a tick to replace it.
    dialog.command(BTN_STATION_UP);
    EXPECT_FALSE(dialog.statusMeasured()) << "the last reading was of the station before";
    tick();
    EXPECT_TRUE(dialog.statusMeasured());
}

TEST_F(ReceiverDisplayTest, WhileMinimisedOnlyAReceiverThatCostsNothingIsAsked) {
    for (bool free : {false, true}) {
        ScriptedReceiver receiver;
        receiver.statusFree = free;
        RecordingWindow shown;
        TunerDialog logic(state, receiver);
        logic.initialize(shown);
        logic.timerTick(TIMER_STATUS);
        logic.minimiseChanged(true);
        // Minimising withdraws the reading just taken if the receiver will not be asked again,
        // since it could grow stale unnoticed.
        EXPECT_EQ(logic.statusMeasured(), free) << free;
        logic.command(BTN_STATION_UP);
        receiver.calls.clear();
        logic.timerTick(TIMER_STATUS);
        // The tune voided the earlier reading for both receivers. A free one is read once by this
        // tick and counts as measured again; the other gets no call at all.
        EXPECT_EQ(receiver.calls.size(), free ? 1u : 0u) << free;
        EXPECT_EQ(logic.statusMeasured(), free) << "a tune while minimised, " << free;
        logic.minimiseChanged(false);
        logic.timerTick(TIMER_STATUS);
        EXPECT_TRUE(logic.statusMeasured()) << free;
    }
}

TEST_F(ReceiverDisplayTest, ASliderThatCanDoNothingIsDisabledAndSaysWhy) {
    ScriptedReceiver silent{"Silent radio"};
    silent.volume = VolumeControl::None;
    dialog.useReceiver(silent);
    // The switch itself disables the slider and gives the reason; no tick is needed.
    EXPECT_TRUE(window.disabled.count(SLD_VOLUME));
    EXPECT_NE(std::find(window.calls.begin(), window.calls.end(),
                        "setItemToolTip " + std::to_string(SLD_VOLUME) +
                            " Silent radio has no volume control"),
              window.calls.end());
    dialog.useReceiver(radio);
    // Switching back must enable the slider again, so the disabled state follows the current
    // receiver.
    EXPECT_FALSE(window.disabled.count(SLD_VOLUME));
}

TEST_F(ReceiverDisplayTest, AScanWaitsTheReceiversOwnSettlingTime) {
    ScriptedReceiver slow;
    slow.settling = std::chrono::milliseconds(150);
    dialog.useReceiver(slow);
    window.calls.clear();
    // The scan stops at its first sleep, which makes that sleep the last call recorded.
    window.holdSteps = true;
    dialog.command(BTN_SCAN_UP);
    EXPECT_EQ(window.calls.back(), "sleep 150");
    dialog.stopScan();
}

}  // namespace
