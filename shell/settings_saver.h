#pragma once

#include <chrono>
#include <string>

#include "shell/profile_store.h"
#include "shell/saved_settings.h"
#include "shell/tuner_state.h"

// How often the window's event loop looks for changes to save: a change is on disk within a
// second, and a burst of them (a slider drag, a scan) becomes one save.
inline constexpr std::chrono::milliseconds SAVE_CHECK_PERIOD{500};

// Keeps the profile up with one tuner's state: what this tuner changed is saved soon after,
// merged into what other tuners saved meanwhile.
class SettingsSaver {
public:
    // Takes `state` as it is now, just loaded, for what the profile holds.
    SettingsSaver(const TunerState& state, ProfileStore& store, ProfileUse use);

    // Saves what changed since the load or the last save, if anything did. A save that fails is
    // tried again at a later call, less often while it keeps failing; the close reports it.
    void saveChanges();

    // The save at the close, made whether or not anything changed. Returns an empty text on
    // success or when the profile is kept as stored, else a sentence naming the file and reason.
    std::string saveAtClose();

private:
    std::string save(SaveWait wait);

    const TunerState& state_;
    ProfileStore& store_;
    ProfileUse use_;
    TunerState saved_;  // what this tuner loaded or last saved
    int callsToSkip_ = 0;
    int failures_ = 0;
};
