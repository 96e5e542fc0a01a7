// How long start-up spends reading the saved settings and closing spends saving them, on a
// populated profile (version, twelve presets, last frequency, volume) in a real SQLite file.

#include <benchmark/benchmark.h>

#include <string>

#include "shell/profile_store.h"
#include "shell/saved_settings.h"
#include "shell/tuner_state.h"
#include "tests/support/recording_message_boxes.h"
#include "tests/support/temporary_directory.h"

namespace {

constexpr Frequency FIRST_PRESET = 8810;
constexpr Frequency PRESET_SPACING = 160;
constexpr Frequency LAST_FREQUENCY = 9150;
constexpr VolumeLevel VOLUME = 2;

TunerState populatedState() {
    TunerState state;
    for (std::size_t slot = 0; slot < state.presets.size(); ++slot) {
        state.presets[slot] = FIRST_PRESET + static_cast<Frequency>(slot) * PRESET_SPACING;
    }
    state.currentFrequency = LAST_FREQUENCY;
    state.volumeLevel = VOLUME;
    return state;
}

bool sameSettings(const TunerState& a, const TunerState& b) {
    return a.presets == b.presets && a.currentFrequency == b.currentFrequency &&
           a.volumeLevel == b.volumeLevel;
}

// A profile that has been saved once, as after the first run of the tuner.
class PopulatedProfile {
public:
    PopulatedProfile() : store_(folder_.path() / "kxtune" / "profile.sqlite") {
        problem_ = saveSettings(populatedState(), store_);
    }
    ProfileStore& store() { return store_; }
    const std::string& problem() const { return problem_; }

private:
    TemporaryDirectory folder_;
    ProfileStore store_;
    std::string problem_;
};

void load(benchmark::State& state) {
    PopulatedProfile profile;
    if (!profile.problem().empty()) {
        state.SkipWithError(profile.problem().c_str());
        return;
    }
    RecordingMessageBoxes boxes;
    TunerState loaded;
    for (auto _ : state) {
        loadSettings(loaded, profile.store(), boxes);
        benchmark::DoNotOptimize(loaded);
    }
    if (!boxes.shown.empty() || !sameSettings(loaded, populatedState())) {
        state.SkipWithError("loading did not give back the saved settings");
    }
}

void save(benchmark::State& state) {
    PopulatedProfile profile;
    if (!profile.problem().empty()) {
        state.SkipWithError(profile.problem().c_str());
        return;
    }
    TunerState saved = populatedState();
    for (auto _ : state) {
        std::string problem = saveSettings(saved, profile.store());
        if (!problem.empty()) {
            state.SkipWithError(problem.c_str());
            break;
        }
    }
}

BENCHMARK(load)->Name("profile/load")->Unit(benchmark::kMicrosecond);
BENCHMARK(save)->Name("profile/save")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
