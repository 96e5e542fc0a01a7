/*
 * Checks the preset requests made from outside the window against the button clicks they replace.
 * Most of the storing and recalling tests run two identical tuners side by side, one asked through
 * the request functions and one clicked, and compare their port accesses and window calls. The
 * remaining tests cover refusals and the pure lookups that find the current preset or its filled
 * neighbour. Presets are numbered from 1 in requests but indexed from 0 in the table, and 0 stands
 * for no preset.
 */
#include "ui/tuner_requests.h"

#include <gtest/gtest.h>

#include "resources/resource_ids.h"
#include "support/recorded_tuner.h"

namespace {

// Preset numbers start at 1 and the button ids are consecutive, so preset 4 is BTN_PRESET_1 + 3.
std::uint16_t presetButton(int number) {
    return static_cast<std::uint16_t>(BTN_PRESET_1 + number - 1);
}

// Presets 2, 4 and 11 are filled; a zero marks an empty one.
const PresetTable SOME_PRESETS = {0, 8810, 0, 9910, 0, 0, 0, 0, 0, 0, 10750, 0};

TEST(PresetRequests, StoreIsSetThenThePresetButton) {
    for (bool inSetMode : {false, true}) {
        for (int number : {1, 2, 12}) {
            RecordedTuner requested(9150, SOME_PRESETS);
            RecordedTuner clicked(9150, SOME_PRESETS);
            if (inSetMode) {
                requested.click(BTN_SET_PICK);
                clicked.click(BTN_SET_PICK);
            }

            EXPECT_EQ(storePreset(requested.dialog, number), PresetRequest::Done);
            // Set is a toggle: a tuner already in set mode must not be clicked again, or the
            // preset button would recall instead of store.
            if (!inSetMode) {
                clicked.click(BTN_SET_PICK);
            }
            clicked.click(presetButton(number));

            EXPECT_EQ(requested.port.accesses, clicked.port.accesses) << number;
            EXPECT_EQ(requested.window.calls, clicked.window.calls) << number;
            EXPECT_EQ(requested.state.presets[static_cast<std::size_t>(number - 1)], 9150u);
            EXPECT_FALSE(requested.dialog.setMode());
        }
    }
}

TEST(PresetRequests, RecallTunesAFilledPresetAndLeavesSetModeFirst) {
    for (bool inSetMode : {false, true}) {
        RecordedTuner requested(9150, SOME_PRESETS);
        RecordedTuner clicked(9150, SOME_PRESETS);
        if (inSetMode) {
            requested.click(BTN_SET_PICK);
            clicked.click(BTN_SET_PICK);
            // The second click on Set leaves set mode, which is what a recall request has to do
            // before it tunes. Without it the preset button would overwrite preset 4.
            clicked.click(BTN_SET_PICK);
        }
        clicked.click(presetButton(4));

        EXPECT_EQ(recallPreset(requested.dialog, 4), PresetRequest::Done);
        EXPECT_EQ(requested.port.accesses, clicked.port.accesses);
        EXPECT_EQ(requested.window.calls, clicked.window.calls);
        EXPECT_EQ(requested.state.currentFrequency, 9910u);
        EXPECT_EQ(requested.state.presets, SOME_PRESETS);
        EXPECT_FALSE(requested.dialog.setMode());
    }
}

TEST(PresetRequests, AreRefusedWithoutTouchingAnything) {
    const struct {
        const char* name;
        PresetRequest (*request)(TunerDialog&, int);
        int number;
        PresetRequest refusal;
    } cases[] = {
        {"recall 0", recallPreset, 0, PresetRequest::NoSuchPreset},
        {"recall 13", recallPreset, 13, PresetRequest::NoSuchPreset},
        {"recall -1", recallPreset, -1, PresetRequest::NoSuchPreset},
        {"recall empty 1", recallPreset, 1, PresetRequest::Empty},
        {"recall empty 12", recallPreset, 12, PresetRequest::Empty},
        {"store 0", storePreset, 0, PresetRequest::NoSuchPreset},
        {"store 13", storePreset, 13, PresetRequest::NoSuchPreset},
    };
    for (const auto& c : cases) {
        RecordedTuner tuner(9150, SOME_PRESETS);
        EXPECT_EQ(c.request(tuner.dialog, c.number), c.refusal) << c.name;
        EXPECT_TRUE(tuner.port.accesses.empty()) << c.name;
        EXPECT_TRUE(tuner.window.calls.empty()) << c.name;
        EXPECT_EQ(tuner.state.presets, SOME_PRESETS) << c.name;
    }
}

// 8810 sits in presets 2 and 6. A remembered number wins if that preset really holds the
// frequency, so 6 gives 6; 4 holds something else and 13 does not exist, so both fall back to the
// first match, 2. A current frequency of 0 matches no empty preset.
TEST(PresetOrder, ThePresetHoldingTheCurrentFrequency) {
    const PresetTable twice = {0, 8810, 0, 9910, 0, 8810, 0, 0, 0, 0, 0, 0};
    const struct {
        Frequency current;
        int remembered;
        int expected;
    } cases[] = {
        {9910, 0, 4},  {8810, 0, 2}, {8810, 6, 6}, {8810, 4, 2},
        {8810, 13, 2}, {9150, 0, 0}, {9150, 2, 0}, {0, 0, 0},
    };
    for (const auto& c : cases) {
        TunerState state;
        state.currentFrequency = c.current;
        state.presets = twice;
        EXPECT_EQ(presetHoldingCurrent(state, c.remembered), c.expected)
            << c.current << " remembered " << c.remembered;
    }
}

// Starting from 0, next looks from preset 1 upwards and previous from preset 12 downwards. From
// 11, next passes 12 and 1, both empty, and lands on 2.
TEST(PresetOrder, NeighboursSkipEmptyPresetsAndGoRound) {
    const struct {
        int from;
        bool next;
        int expected;
    } cases[] = {
        {0, true, 2},   {2, true, 4},    {4, true, 11},  {11, true, 2},
        {7, true, 11},  {0, false, 11},  {11, false, 4}, {4, false, 2},
        {2, false, 11}, {12, false, 11}, {1, false, 11}, {12, true, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(neighbourPreset(SOME_PRESETS, c.from, c.next), c.expected)
            << c.from << (c.next ? " next" : " previous");
    }
    PresetTable one{};
    one[6] = 9910;
    // A lone filled preset is its own neighbour in both directions, and a table without any gives
    // 0.
    EXPECT_EQ(neighbourPreset(one, 7, true), 7);
    EXPECT_EQ(neighbourPreset(one, 7, false), 7);
    EXPECT_EQ(neighbourPreset(PresetTable{}, 0, true), 0);
    EXPECT_EQ(neighbourPreset(PresetTable{}, 3, false), 0);
}

}  // namespace
