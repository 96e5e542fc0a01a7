#pragma once

#include <cstdint>
#include <string>

#include "shell/message_boxes.h"
#include "shell/profile_store.h"
#include "shell/tuner_state.h"

inline constexpr std::uint32_t SETTINGS_VERSION = 1;
inline constexpr VolumeLevel DEFAULT_VOLUME_LEVEL = 3;
inline constexpr Frequency DEFAULT_FREQUENCY = 8750;

// What the end of a run may do with the profile.
enum class ProfileUse {
    saveAtExit,
    // A profile is there that could not be read: saving would replace settings never seen.
    keepAsStored,
};

// Takes the presets, the last frequency and the volume level from the profile. Without saved
// settings the tuner starts at the defaults; settings of an unknown version give the defaults and
// one message saying so. Values are taken as stored, without range checks. A profile that could
// not be read gives the defaults, one message saying so, and keepAsStored. No message waits for
// the user while the profile is open, and none is shown once a termination signal has come.
ProfileUse loadSettings(TunerState& state, const ProfileStore& store, MessageBoxes& boxes);

// Saves the presets, the current frequency and the volume level as version SETTINGS_VERSION, all
// at once. Where the profile holds settings of this version, only what `state` changed since
// `since` (what this tuner loaded or last saved) is written over them, each preset slot on its
// own, so that what other tuners saved meanwhile stays. Otherwise all of `state` is written.
// Returns an empty text on success, else a sentence naming the file and the reason.
std::string saveSettings(const TunerState& state, const TunerState& since, ProfileStore& store,
                         SaveWait wait = SaveWait::patient);
