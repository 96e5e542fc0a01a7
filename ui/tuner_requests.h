#pragma once

#include "shell/tuner_state.h"

class TunerDialog;

// Requests from outside the window (the desktop's media keys, a script), carried out with the
// window's own commands so that the card gets exactly what the matching clicks would give it.
// Presets are numbered 1-12, as the buttons are.

enum class PresetRequest {
    Done,
    NoSuchPreset,  // not 1-12
    Empty,         // nothing to recall there
};

// Tunes to the preset, leaving Set mode first (the Set button pressed again) when it is on.
PresetRequest recallPreset(TunerDialog& dialog, int number);
// Stores the current frequency in the preset: Set, then the preset.
PresetRequest storePreset(TunerDialog& dialog, int number);

// The preset that holds the current frequency: `remembered` while it does, else the first one
// that does; 0 when none does.
int presetHoldingCurrent(const TunerState& state, int remembered);
// The next (or previous) preset after `from` that holds a frequency, in button order and
// round from the last to the first; 0 when every preset is empty. From 0 the search starts
// before the first preset (after the last, going back).
int neighbourPreset(const PresetTable& presets, int from, bool next);
