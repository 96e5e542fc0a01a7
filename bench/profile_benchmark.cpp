// How long start-up spends reading the saved settings and closing spends saving them, on a
// populated profile (version, twelve presets, last frequency, volume) in a real SQLite file; and
// what the check of the whole file that every load makes costs, against the quicker check that
// misses rows out of key order.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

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
        problem_ = saveSettings(populatedState(), TunerState{}, store_);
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
        std::string problem = saveSettings(saved, saved, profile.store());
        if (!problem.empty()) {
            state.SkipWithError(problem.c_str());
            break;
        }
    }
}

// One run of a check on an open connection, as every load makes it after opening the file.
void check(benchmark::State& state, const char* pragma) {
    PopulatedProfile profile;
    if (!profile.problem().empty()) {
        state.SkipWithError(profile.problem().c_str());
        return;
    }
    sqlite3* connection = nullptr;
    sqlite3_open_v2(profile.store().path().c_str(), &connection, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(connection, pragma, -1, &statement, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(connection));
    }
    for (auto _ : state) {
        bool ok =
            sqlite3_step(statement) == SQLITE_ROW &&
            std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) == "ok";
        sqlite3_reset(statement);
        if (!ok) {
            state.SkipWithError("the populated profile did not pass the check");
            break;
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(connection);
}

BENCHMARK(load)->Name("profile/load")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(check, quick, "PRAGMA quick_check")
    ->Name("profile/quick_check")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(check, integrity, "PRAGMA integrity_check")
    ->Name("profile/integrity_check")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(save)->Name("profile/save")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
