#include "shell/settings_saver.h"

#include <algorithm>

namespace {

// A profile that stays locked or unwritable is tried at most every eight seconds or so.
constexpr int MOST_CALLS_SKIPPED = 15;

bool sameSettings(const TunerState& a, const TunerState& b) {
    return a.currentFrequency == b.currentFrequency && a.presets == b.presets &&
           a.volumeLevel == b.volumeLevel;
}

}  // namespace

SettingsSaver::SettingsSaver(const TunerState& state, ProfileStore& store, ProfileUse use)
    : state_(state), store_(store), use_(use), saved_(state) {}

void SettingsSaver::saveChanges() {
    if (use_ == ProfileUse::keepAsStored || sameSettings(state_, saved_)) {
        return;
    }
    if (callsToSkip_ > 0) {
        --callsToSkip_;
        return;
    }
    if (save(SaveWait::brief).empty()) {
        failures_ = 0;
    } else {
        // 1, 3, 7, 15 calls skipped: a lock held by another program does not stall the window
        // at every check.
        failures_ = std::min(failures_ + 1, 4);
        callsToSkip_ = std::min((1 << failures_) - 1, MOST_CALLS_SKIPPED);
    }
}

std::string SettingsSaver::saveAtClose() {
    return use_ == ProfileUse::keepAsStored ? "" : save(SaveWait::patient);
}

std::string SettingsSaver::save(SaveWait wait) {
    std::string problem = saveSettings(state_, saved_, store_, wait);
    if (problem.empty()) {
        saved_ = state_;
    }
    return problem;
}
