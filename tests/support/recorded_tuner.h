#pragma once

#include "card/radio_card.h"
#include "shell/tuner_state.h"
#include "support/recording_port.h"
#include "support/recording_window.h"
#include "ui/tuner_dialog.h"

// A tuner on a recording card with its window created, the records of the creation cleared.
struct RecordedTuner {
    TunerState state;
    RecordingPort port;
    RadioCard card{port};
    RecordingWindow window;
    TunerDialog dialog{state, card};

    explicit RecordedTuner(Frequency frequency, const PresetTable& presets = {},
                           VolumeLevel level = 3) {
        state.currentFrequency = frequency;
        state.presets = presets;
        state.volumeLevel = level;
        card.openCard(PRIMARY_BASE_PORT);
        dialog.initialize(window);
        port.accesses.clear();
        window.calls.clear();
    }

    void click(std::uint16_t id) { dialog.command(id); }
};
