#pragma once

#include <array>
#include <cstdint>

#include "receiver/frequency.h"

inline constexpr int PRESET_COUNT = 12;
inline constexpr int FREQUENCY_TEXT_SIZE = 100;  // 99 characters and the terminating zero

using PresetTable = std::array<Frequency, PRESET_COUNT>;  // 0 marks an empty slot
using VolumeLevel = std::uint8_t;                         // 0-3 from the slider

// What the tuner remembers: loaded at start-up, changed by the window, saved at shutdown.
struct TunerState {
    Frequency currentFrequency = 0;
    PresetTable presets{};
    VolumeLevel volumeLevel = 0;
    char frequencyText[FREQUENCY_TEXT_SIZE] = {};
};
