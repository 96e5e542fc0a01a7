/*
 * Compares loadSettings with a second, simpler reading of the same rules over 300 random profiles.
 * Each round draws four entries, writes those that are present straight into a new profile file,
 * loads them and checks the state and messages against expectedLoad. The model shares no loading
 * code with loadSettings, so a mistake in one shows up as a difference.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>

#include "settings_messages.h"
#include "shell/saved_settings.h"
#include "support/profile_file.h"
#include "support/recording_message_boxes.h"
#include "support/temporary_directory.h"

namespace {

// An entry without a value is not written at all, while an empty one is written with no bytes. The
// two differ for the version: a missing one gives the defaults silently, an empty one also gives a
// message.
struct StoredSettings {
    std::optional<Bytes> version;
    std::optional<Bytes> presets;
    std::optional<Bytes> frequency;
    std::optional<Bytes> volume;
};

struct LoadOutcome {
    TunerState state;
    std::vector<ShownMessage> shown;
};

// Adds the stored bytes, at most `limit` of them, into the words from their low byte up.
void addBytes(const std::optional<Bytes>& stored, std::size_t limit, std::uint32_t* words) {
    if (!stored) {
        return;
    }
    for (std::size_t i = 0; i < std::min(limit, stored->size()); ++i) {
        // Byte 5, for example, lands in word 1 shifted left by 8. The OR gives the right value
        // only because the words start at zero.
        words[i / 4] |= static_cast<std::uint32_t>((*stored)[i]) << (8 * (i % 4));
    }
}

// What loading into a fresh state must give, worked out byte by byte from the stored entries.
LoadOutcome expectedLoad(const StoredSettings& stored) {
    LoadOutcome outcome;
    TunerState& state = outcome.state;
    std::uint32_t version = 0;
    addBytes(stored.version, 4, &version);
    if (stored.version && version == 1) {
        addBytes(stored.presets, 48, state.presets.data());
        addBytes(stored.frequency, 4, &state.currentFrequency);
        // Volume takes just the first byte, so {7, 9} means 7, and an empty entry leaves the level
        // as it was.
        if (stored.volume && !stored.volume->empty()) {
            state.volumeLevel = stored.volume->front();
        }
        return outcome;
    }
    // The presets stay untouched here, even if the profile holds some.
    state.volumeLevel = 3;
    state.currentFrequency = 8750;
    if (stored.version) {
        outcome.shown.push_back(version == 0 ? INVALID_VERSION_MESSAGE : NEWER_VERSION_MESSAGE);
    }
    return outcome;
}

class RandomProfile {
public:
    std::optional<Bytes> anyEntry() {
        if (pick(5) == 0) {
            return std::nullopt;
        }
        // Lengths run from 0 to 100, which covers empty entries and ones longer than the 48 bytes
        // of the presets.
        Bytes bytes(pick(101));
        for (std::uint8_t& byte : bytes) {
            byte = static_cast<std::uint8_t>(pick(256));
        }
        return bytes;
    }

    // Purely random bytes would hardly ever spell version 1, and the branch that reads the values
    // would go untested. The fixed choices make versions 0, 1 and 2 common.
    std::optional<Bytes> versionEntry() {
        switch (pick(5)) {
            case 0:
                return std::nullopt;
            case 1:
                return Bytes{0, 0, 0, 0};
            case 2:
                return Bytes{1, 0, 0, 0};
            case 3:
                return Bytes{2, 0, 0, 0};
            default:
                return anyEntry();
        }
    }

private:
    std::size_t pick(std::size_t count) {
        // Both bounds are inclusive, hence count - 1. A count of zero would wrap round to a huge
        // range.
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_);
    }

    // The fixed seed repeats the same sequence on each run, so the round number in a failure leads
    // back to the same profile.
    std::mt19937 random_{1234};
};

TEST(SavedSettingsRandom, LoadingAnyStoredBytesGivesWhatTheVersionRulesSay) {
    TemporaryDirectory home;
    std::filesystem::path path = home.path() / "profile.sqlite";
    ProfileStore store(path);
    RandomProfile random;
    for (int round = 0; round < 300; ++round) {
        StoredSettings stored = {random.versionEntry(), random.anyEntry(), random.anyEntry(),
                                 random.anyEntry()};
        // Without this, an entry missing in this round would still be found from an earlier one.
        std::filesystem::remove(path);
        const std::pair<const char*, const std::optional<Bytes>&> entries[] = {
            {"VER", stored.version},
            {"PROGRAMMED", stored.presets},
            {"LASTFREQ", stored.frequency},
            {"VOLUME", stored.volume},
        };
        for (const auto& [key, value] : entries) {
            if (value) {
                putEntry(path, "ZENTUNE", key, *value);
            }
        }
        TunerState state;
        RecordingMessageBoxes boxes;

        loadSettings(state, store, boxes);
        LoadOutcome expected = expectedLoad(stored);
        ASSERT_EQ(state.presets, expected.state.presets) << "round " << round;
        ASSERT_EQ(state.currentFrequency, expected.state.currentFrequency) << "round " << round;
        ASSERT_EQ(state.volumeLevel, expected.state.volumeLevel) << "round " << round;
        ASSERT_EQ(boxes.shown, expected.shown) << "round " << round;
    }
}

}  // namespace
