/*
 * Drives the tuner dialog with button commands, typed characters and scans, and checks the
 * resulting frequency, the serial words sent to the card and the calls made to the window.
 * CommandTest runs a real RadioCard on a recording port and decodes the bytes written back into
 * tuning words. ScanTest replaces the port with a virtual card that hears chosen stations, and
 * collects the frequency at each pause of the scan. In both, the card is opened and the dialog
 * initialized first, and the records are cleared before the action under test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "card/radio_card.h"
#include "card/virtual_card.h"
#include "resources/resource_ids.h"
#include "support/recording_port.h"
#include "support/recording_window.h"
#include "ui/tuner_dialog.h"

namespace {

constexpr std::uint16_t BTN_PRESET_3 = BTN_PRESET_1 + 2;
constexpr std::uint16_t BTN_PRESET_5 = BTN_PRESET_1 + 4;
constexpr std::uint16_t DID_OK = 1;
constexpr std::uint16_t DID_CANCEL = 2;

// The order of the members matters: the card is built on the port and the dialog on the state and
// the card.
struct CommandTest : testing::Test {
    TunerState state;
    RecordingPort port;
    RadioCard card{port};
    RecordingWindow window;
    TunerDialog dialog{state, card};

    void SetUp() override {
        card.openCard(PRIMARY_BASE_PORT);
        dialog.initialize(window);
    }

    // Puts the dialog on a frequency without tuning the card and empties both records, so what is
    // found afterwards comes from the action alone. Presets, set mode and the window's texts are
    // left as they are.
    void at(Frequency frequency) {
        state.currentFrequency = frequency;
        port.accesses.clear();
        window.calls.clear();
    }

    // The frequencies tuned since the last `at`, decoded from the serial writes.
    std::vector<std::uint32_t> wordsTuned() const {
        std::vector<std::uint32_t> words;
        std::vector<std::uint8_t> bytes = port.bytesWritten();
        // One tune is 49 written bytes. The loop takes complete groups only, so an unfinished tail
        // would yield no word.
        for (std::size_t start = 0; start + 49 <= bytes.size(); start += 49) {
            std::uint32_t word = 0;
            for (int bit = 0; bit < 24; ++bit) {
                // Each bit has two bytes, and its value is taken from the first of them: bit 0
                // from byte 0, bit 5 from byte 10. The lowest bit comes first. Comparing with zero
                // turns the masked line into 0 or 1 before the shift.
                word |= std::uint32_t{(bytes[start + 2 * bit] & SERIAL_DATA) != 0} << bit;
            }
            words.push_back(word);
        }
        return words;
    }
};

// Station steps land on channels 20 apart, which include 8750 and 10790, so 8751 goes up to 8770
// and down to 8750. Up stops at 10790 and leaves a higher frequency alone. Fine steps add or take
// 5 and reach 10800; 8751 stays because 8746 would be below the band. The arithmetic is unsigned
// 32-bit: 0xFFFFFFFF plus 5 gives 4, and 3 less 5 gives 0xFFFFFFFE.
TEST_F(CommandTest, StepsMoveWithinTheirBoundsAndAlwaysRetune) {
    const struct {
        std::uint16_t command;
        Frequency from;
        Frequency to;
    } cases[] = {
        {BTN_STATION_UP, 8750, 8770},
        {BTN_STATION_UP, 10770, 10790},
        {BTN_STATION_UP, 10785, 10790},
        {BTN_STATION_UP, 10790, 10790},
        {BTN_STATION_UP, 10795, 10795},
        {BTN_STATION_UP, 10800, 10800},
        {BTN_STATION_UP, 8755, 8770},
        {BTN_STATION_UP, 0, 10},
        {BTN_STATION_DOWN, 10790, 10770},
        {BTN_STATION_DOWN, 8770, 8750},
        {BTN_STATION_DOWN, 8760, 8750},
        {BTN_STATION_DOWN, 8755, 8750},
        {BTN_STATION_DOWN, 8750, 8750},
        {BTN_STATION_DOWN, 8775, 8770},
        {BTN_STATION_DOWN, 10800, 10790},
        {BTN_STATION_DOWN, 0, 0},
        {BTN_FINE_UP, 10795, 10800},
        {BTN_FINE_UP, 10800, 10800},
        {BTN_FINE_UP, 8750, 8755},
        {BTN_FINE_UP, 0xFFFFFFFF, 4},
        {BTN_FINE_DOWN, 8755, 8750},
        {BTN_FINE_DOWN, 8750, 8750},
        {BTN_FINE_DOWN, 8751, 8751},
        {BTN_FINE_DOWN, 3, 0xFFFFFFFE},
        // Off the 5-unit grid a station step still ends on the next channel.
        {BTN_STATION_UP, 8751, 8770},
        {BTN_STATION_UP, 8769, 8770},
        {BTN_STATION_UP, 10789, 10790},
        {BTN_STATION_DOWN, 8751, 8750},
        {BTN_STATION_DOWN, 8771, 8770},
        {BTN_STATION_DOWN, 10799, 10790},
        {BTN_STATION_DOWN, 8769, 8750},
    };
    for (const auto& c : cases) {
        at(c.from);
        dialog.command(c.command);
        EXPECT_EQ(state.currentFrequency, c.to) << c.command << " from " << c.from;
        EXPECT_EQ(wordsTuned(), std::vector<std::uint32_t>{serialWordFor(c.to)});
        // The one call is the new text of the frequency field; it is made even when the frequency
        // did not move.
        EXPECT_EQ(window.calls.size(), 1u);
    }
}

// An id that belongs to no button still falls through to the retune, so the same frequency is
// shown and sent again. A new command that should not retune therefore has to be handled
// explicitly.
TEST_F(CommandTest, UnknownCommandsRetuneTheUnchangedFrequency) {
    for (std::uint16_t id :
         {DID_OK, DID_CANCEL, std::uint16_t{105}, std::uint16_t{106}, std::uint16_t{120},
          std::uint16_t{129}, std::uint16_t{132}, std::uint16_t{0xFFFF}}) {
        at(9910);
        dialog.command(id);
        EXPECT_EQ(state.currentFrequency, 9910u);
        EXPECT_EQ(wordsTuned(), std::vector<std::uint32_t>{serialWordFor(9910)});
        EXPECT_EQ(window.calls, std::vector<std::string>{"setItemText 201 99.10"});
        EXPECT_FALSE(dialog.setMode());
    }
}

TEST_F(CommandTest, AnEmptyPresetIsFilledWithoutRetuning) {
    at(9910);
    dialog.command(BTN_PRESET_3);
    EXPECT_EQ(state.presets[2], 9910u);
    EXPECT_TRUE(port.accesses.empty());
    EXPECT_TRUE(window.calls.empty());
}

// 40000 lies far outside the band, yet a recall neither checks nor clamps it. The second press
// tunes again although the frequency is already there, hence two equal words.
TEST_F(CommandTest, AFilledPresetIsRecalledAsStoredEveryTime) {
    state.presets[11] = 40000;
    at(9910);
    dialog.command(BTN_PRESET_12);
    dialog.command(BTN_PRESET_12);
    EXPECT_EQ(state.currentFrequency, 40000u);
    EXPECT_EQ(wordsTuned(),
              (std::vector<std::uint32_t>{serialWordFor(40000), serialWordFor(40000)}));
    EXPECT_EQ(window.texts[ENT_FREQUENCY], "400.00");
}

// Set alone changes only its caption and the mode, without touching the card. The preset button
// then overwrites 8810 with 9910, ends the mode and retunes the frequency that was already tuned.
TEST_F(CommandTest, SetThenPresetOverwritesAndRetunes) {
    state.presets[2] = 8810;
    at(9910);
    dialog.command(BTN_SET_PICK);
    EXPECT_TRUE(dialog.setMode());
    EXPECT_EQ(window.texts[BTN_SET_PICK], "Pick");
    EXPECT_TRUE(port.accesses.empty());

    dialog.command(BTN_PRESET_3);
    EXPECT_EQ(state.presets[2], 9910u);
    EXPECT_FALSE(dialog.setMode());
    EXPECT_EQ(window.texts[BTN_SET_PICK], "Set");
    EXPECT_EQ(wordsTuned(), std::vector<std::uint32_t>{serialWordFor(9910)});
}

TEST_F(CommandTest, SetTwiceChangesNoPreset) {
    at(9910);
    dialog.command(BTN_SET_PICK);
    dialog.command(BTN_SET_PICK);
    EXPECT_EQ(window.calls,
              (std::vector<std::string>{"setItemText 119 Pick", "setItemText 119 Set"}));
    EXPECT_FALSE(dialog.setMode());
    EXPECT_EQ(state.presets, PresetTable{});
    EXPECT_TRUE(port.accesses.empty());
}

// Up moves 9910 to 9930 and Enter then tunes 8850, both without ending set mode. Preset 5 is
// therefore overwritten with 8850 instead of being recalled with its old 8810.
TEST_F(CommandTest, SetModeSurvivesOtherCommandsAndEnter) {
    state.presets[4] = 8810;
    at(9910);
    dialog.command(BTN_SET_PICK);
    dialog.command(BTN_STATION_UP);
    window.texts[ENT_FREQUENCY] = "88.5";
    dialog.character(13);
    dialog.command(BTN_PRESET_5);
    EXPECT_EQ(state.presets[4], 8850u);
    EXPECT_FALSE(dialog.setMode());
}

// Accepted values run from 8750 to 10790, which is narrower than the fine buttons reach. An
// accepted entry is rewritten with two decimals and tuned; a null in shown marks a refused one,
// where the field keeps what was typed and the card is not touched.
TEST_F(CommandTest, EnterTakesATypedFrequencyOnlyWithinTheBand) {
    const struct {
        std::string typed;
        Frequency result;
        const char* shown;
    } cases[] = {
        {"87.5", 8750, "87.50"},       {"87.51", 8751, "87.51"},  {"107.9", 10790, "107.90"},
        {"  99.1 MHz", 9910, "99.10"}, {"108.00", 9000, nullptr}, {"87.49", 9000, nullptr},
        {"100", 9000, nullptr},        {"", 9000, nullptr},
    };
    for (const auto& c : cases) {
        at(9000);
        window.texts[ENT_FREQUENCY] = c.typed;
        dialog.character(13);
        EXPECT_EQ(state.currentFrequency, c.result) << c.typed;
        if (c.shown) {
            EXPECT_EQ(window.texts[ENT_FREQUENCY], c.shown);
            EXPECT_EQ(wordsTuned(), std::vector<std::uint32_t>{serialWordFor(c.result)});
        } else {
            EXPECT_EQ(window.texts[ENT_FREQUENCY], c.typed);
            EXPECT_TRUE(port.accesses.empty());
        }
    }
}

TEST_F(CommandTest, EnterReadsAtMostNinetyNineCharacters) {
    // Digits far beyond the buffer would change the sum if they were read.
    at(9000);
    // Four characters and 95 spaces make exactly 99, so the first 5 is the hundredth character and
    // must not be read.
    window.texts[ENT_FREQUENCY] = "99.1" + std::string(95, ' ') + "5555";
    dialog.character(13);
    EXPECT_EQ(std::string(state.frequencyText), "99.10");
    EXPECT_EQ(state.currentFrequency, 9910u);

    at(9000);
    // Bytes above 127, a control character and a long run of signs hold a point but no digits, so
    // the reading has to come out as no valid frequency, whether char is signed or not.
    window.texts[ENT_FREQUENCY] = std::string(60, '\xE9') + "\x01.~" + std::string(300, '%');
    dialog.character(13);
    EXPECT_EQ(state.currentFrequency, 9000u);
}

TEST_F(CommandTest, OtherCharactersDoNothing) {
    at(9000);
    window.texts[ENT_FREQUENCY] = "88.1";
    // 0x0D00 and 0x010D each contain a 13 in one of their bytes; they must not count as Enter,
    // which means the whole 16-bit value has to be compared.
    for (std::uint16_t character : {10, 27, 32, 0x0D00, 0x010D}) {
        dialog.character(character);
    }
    EXPECT_EQ(state.currentFrequency, 9000u);
    EXPECT_TRUE(window.calls.empty());
}

// Scans run on the virtual card, which hears the stations it is given.
struct ScanTest : testing::Test {
    TunerState state;
    RecordingWindow window;
    std::unique_ptr<VirtualCard> virtualCard;
    std::unique_ptr<RadioCard> card;
    std::unique_ptr<TunerDialog> dialog;
    std::vector<Frequency> shown;

    // Builds a new card, receiver and dialog for every call, so a test can run several scans from
    // different starts. Stations are given in kHz and the start in units of 10 kHz: 88100 is found
    // at 8810.
    void withStations(std::vector<VirtualStation> stations, Frequency start) {
        virtualCard = std::make_unique<VirtualCard>(std::move(stations));
        card = std::make_unique<RadioCard>(*virtualCard);
        card->openCard(PRIMARY_BASE_PORT);
        state.currentFrequency = start;
        dialog = std::make_unique<TunerDialog>(state, *card);
        dialog->initialize(window);
        window.calls.clear();
        shown.clear();
        // Each scan step pauses once after tuning, so recording the frequency at the pause gives
        // one entry per step, in order. The start itself is not among them unless the scan returns
        // to it.
        window.onSleep = [this] { shown.push_back(state.currentFrequency); };
    }

    std::size_t sleeps() const {
        return static_cast<std::size_t>(
            std::count_if(window.calls.begin(), window.calls.end(),
                          [](const std::string& call) { return call == "sleep 50"; }));
    }
};

TEST_F(ScanTest, StopsOnTheNextStation) {
    withStations({{88100, false}}, 8790);
    dialog->command(BTN_SCAN_UP);
    EXPECT_EQ(shown, std::vector<Frequency>{8810});
    EXPECT_EQ(window.texts[ENT_FREQUENCY], "88.10");
}

// 8810 already holds a station, but the status is looked at only after a step, so the scan goes on
// by way of 8830 to the next station at 8850.
TEST_F(ScanTest, AlwaysLeavesItsStartEvenOnAStation) {
    withStations({{88100, false}, {88500, false}}, 8810);
    dialog->command(BTN_SCAN_UP);
    EXPECT_EQ(shown, (std::vector<Frequency>{8830, 8850}));
}

TEST_F(ScanTest, WrapsAtEachEnd) {
    withStations({{87500, false}}, 10790);
    dialog->command(BTN_SCAN_UP);
    EXPECT_EQ(shown, std::vector<Frequency>{8750});

    withStations({{107900, false}}, 8750);
    dialog->command(BTN_SCAN_DOWN);
    EXPECT_EQ(shown, std::vector<Frequency>{10790});
}

// From 8750 to 10790 in steps of 20 there are 103 channels. The scan visits the other 102 and then
// its start, which ends it even though no station was heard.
TEST_F(ScanTest, AFullPassWithoutAStationEndsOnItsStartAfter103Steps) {
    for (bool up : {true, false}) {
        withStations({}, 9910);
        dialog->command(up ? BTN_SCAN_UP : BTN_SCAN_DOWN);
        ASSERT_EQ(shown.size(), 103u);
        EXPECT_EQ(shown.back(), 9910u);
        std::vector<Frequency> visited(shown);
        std::sort(visited.begin(), visited.end());
        // After sorting, equal neighbours would show a channel visited twice; unique returning the
        // end means there was none.
        EXPECT_EQ(std::unique(visited.begin(), visited.end()), visited.end());
        EXPECT_EQ(visited.front(), 8750u);
        EXPECT_EQ(visited.back(), 10790u);
        EXPECT_EQ(sleeps(), 103u);
        EXPECT_EQ(window.texts[ENT_FREQUENCY], "99.10");
    }
}

// A start between the channels is never met by stepping along them, so the scan cannot end by
// arriving there. It visits all 103 channels once and then tunes the start as step 104.
TEST_F(ScanTest, AScanFromOffTheGridEndsAfterOnePassBackAtItsStart) {
    for (Frequency start : {Frequency{8751}, Frequency{10800}, Frequency{10789}}) {
        for (bool up : {true, false}) {
            withStations({}, start);
            dialog->command(up ? BTN_SCAN_UP : BTN_SCAN_DOWN);
            ASSERT_EQ(shown.size(), 104u) << start;
            EXPECT_EQ(shown.back(), start);
            std::vector<Frequency> band(shown.begin(), shown.end() - 1);
            std::sort(band.begin(), band.end());
            EXPECT_EQ(std::unique(band.begin(), band.end()), band.end());
            EXPECT_TRUE(std::all_of(band.begin(), band.end(),
                                    [](Frequency f) { return f >= 8750 && f <= 10790; }));
        }
    }
}

// From outside the band the first step goes to the end where the scan direction begins, 8750 for
// up and 10790 for down, whichever side the start is on. The pass then ends as from any other
// start off the channels: back where it began.
TEST_F(ScanTest, AScanFromOutsideTheBandWrapsIntoIt) {
    const struct {
        Frequency start;
        std::uint16_t command;
        Frequency first;
    } cases[] = {{0, BTN_SCAN_DOWN, 10790},
                 {0, BTN_SCAN_UP, 8750},
                 {40000, BTN_SCAN_UP, 8750},
                 {40000, BTN_SCAN_DOWN, 10790}};
    for (const auto& c : cases) {
        withStations({}, c.start);
        dialog->command(c.command);
        ASSERT_EQ(shown.size(), 104u);
        EXPECT_EQ(shown.front(), c.first);
        EXPECT_EQ(shown.back(), c.start);
    }
}

// The complete list of calls fixes the order: text first, then the pause of 50, for each of the
// five channels from 87.70 to 88.50. Nothing is shown after the last pause, as the station has
// been found.
TEST_F(ScanTest, EveryStepIsShownTunedAndSettledBeforeTheStatusIsRead) {
    withStations({{88500, true}}, 8750);
    dialog->command(BTN_SCAN_UP);
    EXPECT_EQ(window.calls,
              (std::vector<std::string>{
                  "setItemText 201 87.70", "sleep 50", "setItemText 201 87.90", "sleep 50",
                  "setItemText 201 88.10", "sleep 50", "setItemText 201 88.30", "sleep 50",
                  "setItemText 201 88.50", "sleep 50"}));
}

// A scan goes on from the event loop between its steps; the window stands still for nothing.
// These hold each step to do what a user or the bus could do meanwhile.
TEST_F(ScanTest, AnyCommandDuringAScanEndsItWhereItIs) {
    const struct {
        const char* what;
        std::function<void(TunerDialog&)> act;
        Frequency tunedAfter;  // where the tuner ends, the scan having stood at 88.10
    } cases[] = {
        {"the same scan button", [](TunerDialog& d) { d.command(BTN_SCAN_UP); }, 8810},
        {"the other scan button", [](TunerDialog& d) { d.command(BTN_SCAN_DOWN); }, 8810},
        {"Escape", [](TunerDialog& d) { d.stopScan(); }, 8810},
        {"Up", [](TunerDialog& d) { d.command(BTN_STATION_UP); }, 8830},
        {"a typed frequency", [](TunerDialog& d) { d.enterFrequency("99.1"); }, 9910},
    };
    for (const auto& c : cases) {
        withStations({}, 8750);
        window.holdSteps = true;
        dialog->command(BTN_SCAN_UP);
        // The command itself takes the first step, to 8770, and each release lets one more
        // through, so two releases bring the scan to 8810.
        for (int step = 0; step < 2; ++step) {
            window.release();
        }
        ASSERT_TRUE(dialog->scanning()) << c.what;
        ASSERT_EQ(state.currentFrequency, 8810u) << c.what;
        // A scan button pressed during a scan only stops it, leaving 8810. Up and a typed
        // frequency stop it and then do their own work from there, giving 8830 and 9910.
        c.act(*dialog);
        EXPECT_FALSE(dialog->scanning()) << c.what;
        window.release();  // the step that was pending when the scan ended does nothing
        EXPECT_EQ(state.currentFrequency, c.tunedAfter) << c.what;
        // Three pauses were recorded before the action. A fourth would mean that the stopped scan
        // had taken another step.
        EXPECT_EQ(shown.size(), 3u) << c.what;
        EXPECT_FALSE(window.held) << c.what;
    }
}

TEST_F(ScanTest, AScanThatFindsAStationEndsAndSaysSo) {
    withStations({{88100, false}}, 8750);
    dialog->command(BTN_SCAN_UP);
    EXPECT_FALSE(dialog->scanning());
    EXPECT_EQ(state.currentFrequency, 8810u);
}

}  // namespace
