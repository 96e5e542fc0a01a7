/*
 * Turns numbered preset requests into the button commands the window already handles, and answers
 * preset lookups from the tuner's data alone. A preset button stores or recalls depending on Set
 * mode, so recall and store first bring that mode to the side they need and then press the button.
 * The lookups change nothing and return 0 when no preset fits.
 */
#include "ui/tuner_requests.h"

#include "resources/resource_ids.h"
#include "ui/tuner_dialog.h"

namespace {

bool isPreset(int number) {
    return number >= 1 && number <= PRESET_COUNT;
}

bool holds(const TunerState& state, int number) {
    Frequency value = state.presets[static_cast<std::size_t>(number - 1)];
    return value != 0 && value == state.currentFrequency;
}

Frequency presetValue(const PresetTable& presets, int number) {
    return presets[static_cast<std::size_t>(number - 1)];
}

std::uint16_t presetButton(int number) {
    return static_cast<std::uint16_t>(BTN_PRESET_1 + number - 1);
}

}  // namespace

PresetRequest recallPreset(TunerDialog& dialog, int number) {
    if (!isPreset(number)) {
        return PresetRequest::NoSuchPreset;
    }
    // Pressing an empty preset's button would store the current frequency in it, so an empty one
    // must be turned away here.
    if (presetValue(dialog.state().presets, number) == 0) {
        return PresetRequest::Empty;
    }
    // With Set mode left on, the press below would overwrite the preset instead of recalling it.
    if (dialog.setMode()) {
        dialog.command(BTN_SET_PICK);
    }
    dialog.command(presetButton(number));
    return PresetRequest::Done;
}

PresetRequest storePreset(TunerDialog& dialog, int number) {
    if (!isPreset(number)) {
        return PresetRequest::NoSuchPreset;
    }
    if (!dialog.setMode()) {
        dialog.command(BTN_SET_PICK);
    }
    dialog.command(presetButton(number));
    return PresetRequest::Done;
}

int presetHoldingCurrent(const TunerState& state, int remembered) {
    if (isPreset(remembered) && holds(state, remembered)) {
        return remembered;
    }
    for (int number = 1; number <= PRESET_COUNT; ++number) {
        if (holds(state, number)) {
            return number;
        }
    }
    return 0;
}

int neighbourPreset(const PresetTable& presets, int from, bool next) {
    // Starts one place outside the row, so that the first step lands on preset 1, or on 12 going
    // back.
    int number = isPreset(from) ? from : (next ? 0 : PRESET_COUNT + 1);
    for (int tried = 0; tried < PRESET_COUNT; ++tried) {
        // Wraps within 1 to 12: next from 12 is 12 % 12 + 1 = 1, previous from 1 is 11 % 12 + 1 =
        // 12. The last try lands on a valid `from` itself, so the only filled preset is its own
        // neighbour.
        number = next ? number % PRESET_COUNT + 1 : (number + PRESET_COUNT - 2) % PRESET_COUNT + 1;
        if (presetValue(presets, number) != 0) {
            return number;
        }
    }
    return 0;
}
