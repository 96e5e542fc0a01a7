/*
 * Checks what a TunerDialog reports to its TunerListener, and that remote requests for a frequency
 * or a volume behave like the controls they stand for. Each test drives the dialog through
 * commands, timer ticks or requests while a RecordingListener notes each change together with the
 * frequency the dialog's state holds at that moment. The fixtures pair a dialog with either a
 * recording port or a scripted receiver. Setting a dialog up may itself produce reports, so tests
 * that initialize one clear the records before they act.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "card/virtual_card.h"
#include "resources/resource_ids.h"
#include "support/recorded_tuner.h"
#include "support/scripted_receiver.h"
#include "ui/tuner_dialog.h"

namespace {

using C = TunerChange;

// What the listener was told, with the frequency the tuner had at that moment.
struct Told {
    TunerChange what;
    Frequency frequency;
    bool operator==(const Told&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Told& told) {
    return out << static_cast<int>(told.what) << "@" << told.frequency;
}

// The frequency is read through the dialog inside the callback, so a report sent before the state
// changed would be recorded with the old value and fail the comparison. The pointer is not
// checked, so it has to be set before the first report arrives.
struct RecordingListener final : TunerListener {
    const TunerDialog* dialog = nullptr;
    std::vector<Told> told;
    void tunerChanged(TunerChange what) override {
        told.push_back({what, dialog->state().currentFrequency});
    }
};

// A tuner at 87.50 MHz, volume 3, preset 2 holding 99.10 MHz, with a listener.
struct ListenedTuner : RecordedTuner {
    RecordingListener listener;
    ListenedTuner() : RecordedTuner(8750, {0, 9910}) {
        // Set before the listener is attached, because tunerChanged reads through this pointer.
        listener.dialog = &dialog;
        dialog.setListener(&listener);
    }
};

struct ListenerTest : testing::Test, ListenedTuner {};

// An attempted tune is reported even when the frequency stays put, as with Down at 8750, while a
// refused entry or an unchanged volume gives no report at all. The expected lists are compared
// whole, so order and number of reports matter as much as their kind.
TEST(Listener, HearsEveryChangeAfterItIsMade) {
    const struct {
        const char* name;
        std::function<void(TunerDialog&, RecordingWindow&)> act;
        std::vector<Told> told;
    } cases[] = {
        {"Up", [](auto& d, auto&) { d.command(BTN_STATION_UP); }, {{C::Frequency, 8770}}},
        {"+", [](auto& d, auto&) { d.command(BTN_FINE_UP); }, {{C::Frequency, 8755}}},
        {"Down at the bottom",
         [](auto& d, auto&) { d.command(BTN_STATION_DOWN); },
         {{C::Frequency, 8750}}},
        {"recall 2", [](auto& d, auto&) { d.command(BTN_PRESET_1 + 1); }, {{C::Frequency, 9910}}},
        {"empty preset 1", [](auto& d, auto&) { d.command(BTN_PRESET_1); }, {{C::Presets, 8750}}},
        {"Set", [](auto& d, auto&) { d.command(BTN_SET_PICK); }, {{C::SetMode, 8750}}},
        {"Set, 2",
         [](auto& d, auto&) {
             // Set reports the mode going on. The preset button then reports the mode going off,
             // the stored preset and a retune, all at 8750: preset 2 held 9910, but it is
             // overwritten and not recalled.
             d.command(BTN_SET_PICK);
             d.command(BTN_PRESET_1 + 1);
         },
         {{C::SetMode, 8750}, {C::SetMode, 8750}, {C::Presets, 8750}, {C::Frequency, 8750}}},
        {"Enter on 99.1",
         [](auto& d, auto& w) {
             w.texts[ENT_FREQUENCY] = "99.1";
             d.character(13);
         },
         {{C::Frequency, 9910}}},
        {"Enter on 108.0",
         [](auto& d, auto& w) {
             // 108.0 reads as 10800, above the highest frequency that can be typed, 10790, so
             // nothing is tuned and nothing reported.
             w.texts[ENT_FREQUENCY] = "108.0";
             d.character(13);
         },
         {}},
        {"slider to 1",
         [](auto& d, auto&) { d.control(SLD_VOLUME, SLN_CHANGE, 25); },
         {{C::Volume, 8750}}},
        {"another control", [](auto& d, auto&) { d.control(ENT_FREQUENCY, SLN_CHANGE, 25); }, {}},
        {"request 99.1", [](auto& d, auto&) { d.enterFrequency("99.1"); }, {{C::Frequency, 9910}}},
        {"request volume 1", [](auto& d, auto&) { d.chooseVolume(1); }, {{C::Volume, 8750}}},
        {"request volume 3", [](auto& d, auto&) { d.chooseVolume(3); }, {}},
    };
    for (const auto& c : cases) {
        // A fresh tuner for each case keeps one case's frequency, presets and set mode out of the
        // next.
        ListenedTuner tuner;
        c.act(tuner.dialog, tuner.window);
        EXPECT_EQ(tuner.listener.told, c.told) << c.name;
    }
}

// The first reading after a tune is news even with the bits unchanged: until then the status
// was not measured at this frequency.
TEST_F(ListenerTest, HearsAStatusChangeOnlyWhenTheShownBitsChangeOrAreFirstMeasured) {
    // The low two bits decide: 0x03 is the first measurement, 0xFF still gives 3, 0x01 changes to
    // 1, 0xF1 still gives 1, and 0x00 changes to 0.
    const struct {
        std::uint8_t status;
        bool told;
    } ticks[] = {{0x03, true}, {0xFF, false}, {0x01, true}, {0xF1, false}, {0x00, true}};
    for (const auto& tick : ticks) {
        listener.told.clear();
        port.status = tick.status;
        dialog.timerTick(TIMER_STATUS);
        // The cast prints the status as a number; a std::uint8_t would be streamed as a character.
        EXPECT_EQ(listener.told.size(), tick.told ? 1u : 0u) << int(tick.status);
        EXPECT_EQ(dialog.statusShown(), tick.status & 3);
    }
}

// The station at 91100 kHz is 9110 in the dialog's units of 10 kHz. From 8750 that is 18 steps of
// 20, framed by one Scanning report at the start and one at the stop, each with the frequency of
// that moment.
TEST_F(ListenerTest, HearsEveryStepOfAScan) {
    VirtualCard virtualCard({{91100, false}});
    RadioCard scanning(virtualCard);
    scanning.openCard(PRIMARY_BASE_PORT);
    TunerDialog scanner(state, scanning);
    // The listener is pointed at the dialog that will do the scanning, not the fixture's own, so
    // that it reads the state of the one reporting.
    listener.dialog = &scanner;
    scanner.setListener(&listener);
    scanner.initialize(window);
    listener.told.clear();

    scanner.command(BTN_SCAN_UP);
    std::vector<Told> steps{{C::Scanning, 8750}};
    for (Frequency f = 8770; f <= 9110; f += 20) {
        steps.push_back({C::Frequency, f});
    }
    steps.push_back({C::Scanning, 9110});
    EXPECT_EQ(listener.told, steps);
}

TEST_F(ListenerTest, NoneAfterItIsRemoved) {
    dialog.setListener(nullptr);
    dialog.command(BTN_STATION_UP);
    dialog.command(BTN_SET_PICK);
    EXPECT_TRUE(listener.told.empty());
}

// A tuner on a receiver with RDS and a mute, with a listener.
struct ScriptedTuner : testing::Test {
    TunerState state;
    ScriptedReceiver receiver;
    RecordingWindow window;
    // Declared after the state and the receiver, which have to exist when the dialog is built on
    // them.
    TunerDialog dialog{state, receiver};
    RecordingListener listener;

    void SetUp() override {
        state.currentFrequency = 9910;
        receiver.muting = true;
        listener.dialog = &dialog;
        dialog.setListener(&listener);
        dialog.initialize(window);
        // Whatever initialize reported or asked of the receiver is dropped, so the tests compare
        // only what they cause themselves.
        listener.told.clear();
        receiver.calls.clear();
    }
};

TEST_F(ScriptedTuner, HearsTheStationNameComeAndGo) {
    receiver.station = "RADIO 1";
    dialog.timerTick(TIMER_STATUS);
    EXPECT_EQ(listener.told, (std::vector<Told>{{C::Status, 9910}, {C::StationName, 9910}}))
        << "the first reading measures the status too";
    EXPECT_EQ(dialog.stationName(), "RADIO 1");

    listener.told.clear();
    dialog.timerTick(TIMER_STATUS);
    EXPECT_TRUE(listener.told.empty());

    dialog.command(BTN_STATION_UP);  // a tune forgets the name
    // The name is reported first, yet already at 9930: the frequency has moved by then, and the
    // Frequency report closes the tune.
    EXPECT_EQ(listener.told, (std::vector<Told>{{C::StationName, 9930}, {C::Frequency, 9930}}));
    EXPECT_EQ(dialog.stationName(), "");
}

// Asking for the state the sound is already in does nothing, so four requests give one mute and
// one unmute. A receiver without a mute refuses silently: muted() stays false and neither receiver
// nor listener hears of it.
TEST_F(ScriptedTuner, MutesOnlyWhereTheReceiverCanAndOnlyOnAChange) {
    dialog.setMuted(false);
    dialog.setMuted(true);
    dialog.setMuted(true);
    EXPECT_TRUE(dialog.muted());
    dialog.setMuted(false);
    EXPECT_FALSE(dialog.muted());
    EXPECT_EQ(receiver.calls, (std::vector<std::string>{"mute", "unmute"}));
    EXPECT_EQ(listener.told, (std::vector<Told>{{C::Muted, 9910}, {C::Muted, 9910}}));

    receiver.calls.clear();
    listener.told.clear();
    receiver.muting = false;
    dialog.setMuted(true);
    EXPECT_FALSE(dialog.muted());
    EXPECT_TRUE(receiver.calls.empty());
    EXPECT_TRUE(listener.told.empty());
}

TEST_F(ScriptedTuner, AnotherReceiverStartsWithItsSound) {
    dialog.setMuted(true);
    ScriptedReceiver other("Other radio");
    dialog.useReceiver(other);
    EXPECT_FALSE(dialog.muted());
    // Counts the mute calls instead of expecting no calls, since taking over a receiver may well
    // call it for other things.
    EXPECT_EQ(std::count(other.calls.begin(), other.calls.end(), "mute"), 0);
}

// The same text goes to one tuner as a request and to another through the field and Enter, and
// both must produce the same port accesses. A refused text leaves the starting 8750, and a bare
// 100 is refused although 100 MHz lies inside the band.
TEST(RemoteRequests, AFrequencyIsTakenAsTheFieldTakesIt) {
    const struct {
        const char* text;
        bool taken;
        Frequency frequency;
    } cases[] = {
        {"99.1", true, 9910},   {"  99.1 MHz", true, 9910}, {"87.51", true, 8751},
        {"107.9", true, 10790}, {"108.00", false, 8750},    {"87.49", false, 8750},
        {"100", false, 8750},   {"", false, 8750},          {"abc", false, 8750},
    };
    for (const auto& c : cases) {
        RecordedTuner requested(8750);
        RecordedTuner typed(8750);

        EXPECT_EQ(requested.dialog.enterFrequency(c.text), c.taken) << c.text;
        typed.window.texts[ENT_FREQUENCY] = c.text;
        typed.dialog.character(13);

        EXPECT_EQ(requested.state.currentFrequency, c.frequency) << c.text;
        EXPECT_EQ(requested.port.accesses, typed.port.accesses) << c.text;
    }
}

TEST(RemoteRequests, AFrequencyTextIsCutWhereTheFieldsReadingCutsIt) {
    RecordedTuner tuner(8750);
    // The point is the hundredth character: past what the field's buffer holds.
    EXPECT_FALSE(tuner.dialog.enterFrequency(std::string(97, ' ') + "99.1"));
    // With 95 spaces the text fills characters 96 to 99, the last ones that are read, so it is
    // still taken whole.
    EXPECT_TRUE(tuner.dialog.enterFrequency(std::string(95, ' ') + "99.1"));
    EXPECT_EQ(tuner.state.currentFrequency, 9910u);
}

// Volume 3 is already set, so asking for it writes nothing. Volume 1 writes a single byte and also
// moves the slider's arm, which keeps the window in step with a change that did not come from the
// slider.
TEST(RemoteRequests, AChosenVolumeMovesTheArmAndWritesOnlyOnAChange) {
    RecordedTuner tuner(8750, {}, 3);
    tuner.dialog.chooseVolume(3);
    EXPECT_TRUE(tuner.port.accesses.empty());
    tuner.dialog.chooseVolume(1);
    EXPECT_EQ(tuner.port.accesses, (std::vector<PortAccess>{{'w', PRIMARY_BASE_PORT, 0x01}}));
    EXPECT_EQ(tuner.window.calls, std::vector<std::string>{"setSliderArm 150 1"});
    EXPECT_EQ(tuner.state.volumeLevel, 1);
}

}  // namespace
