#include "shell/saved_settings.h"

#include <optional>
#include <span>
#include <vector>

#include "resources/resource_ids.h"
#include "shell/termination_signals.h"

namespace {

constexpr char APPLICATION[] = "ZENTUNE";
constexpr char VERSION_KEY[] = "VER";
constexpr char PRESETS_KEY[] = "PROGRAMMED";
constexpr char FREQUENCY_KEY[] = "LASTFREQ";
constexpr char VOLUME_KEY[] = "VOLUME";

constexpr char INVALID_VERSION_TITLE[] = "Information";
constexpr char INVALID_VERSION_TEXT[] = "Read invalid version info. from USER.INI";
constexpr char NEWER_VERSION_TITLE[] = "Error!";
constexpr char NEWER_VERSION_TEXT[] =
    "Error reading data from           USER.INI file.  This may be caused by downgrading to an "
    "older           version of this program.  Settings will not be used.";

static_assert(sizeof(VolumeLevel) == 1, "the volume is read as the first byte of its entry");

// Every value is stored as little-endian 32-bit words.
std::vector<std::uint8_t> littleEndianBytes(std::span<const std::uint32_t> words) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t word : words) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<std::uint8_t>(word >> shift));
        }
    }
    return bytes;
}

// The entry's bytes overwrite the words' own, so a short or missing entry leaves the rest of the
// words as they were. False when there is no such entry.
bool readWords(const ProfileValues& reader, const char* key, std::span<std::uint32_t> words) {
    std::vector<std::uint8_t> bytes = littleEndianBytes(words);
    bool found = reader.readData(APPLICATION, key, bytes.data(), bytes.size()).has_value();
    for (std::size_t i = 0; i < words.size(); ++i) {
        words[i] = 0;
        for (int byte = 3; byte >= 0; --byte) {
            words[i] = words[i] << 8 | bytes[4 * i + byte];
        }
    }
    return found;
}

// Reads the values of a version-1 layout over what the state holds, ignoring what is missing.
void readValues(const ProfileValues& stored, TunerState& state) {
    readWords(stored, PRESETS_KEY, state.presets);
    readWords(stored, FREQUENCY_KEY, {&state.currentFrequency, 1});
    stored.readData(APPLICATION, VOLUME_KEY, &state.volumeLevel, sizeof state.volumeLevel);
}

// What a tuner starting now would load, or nothing when the profile holds no settings of this
// layout.
std::optional<TunerState> storedSettings(const ProfileValues& stored) {
    std::uint32_t version = 0;
    if (!readWords(stored, VERSION_KEY, {&version, 1}) || version != SETTINGS_VERSION) {
        return std::nullopt;
    }
    TunerState settings;
    readValues(stored, settings);
    return settings;
}

// The stored settings with what this tuner changed since `since` put over them, each preset slot
// on its own, so that another tuner's stores stay.
TunerState merged(const TunerState& state, const TunerState& since, TunerState stored) {
    if (state.currentFrequency != since.currentFrequency) {
        stored.currentFrequency = state.currentFrequency;
    }
    if (state.volumeLevel != since.volumeLevel) {
        stored.volumeLevel = state.volumeLevel;
    }
    for (std::size_t slot = 0; slot < state.presets.size(); ++slot) {
        if (state.presets[slot] != since.presets[slot]) {
            stored.presets[slot] = state.presets[slot];
        }
    }
    return stored;
}

std::vector<ProfileEntry> entriesOf(const TunerState& state) {
    const std::uint32_t version = SETTINGS_VERSION;
    const std::uint32_t volume = state.volumeLevel;
    return {
        {VERSION_KEY, littleEndianBytes({&version, 1})},
        {PRESETS_KEY, littleEndianBytes(state.presets)},
        {FREQUENCY_KEY, littleEndianBytes({&state.currentFrequency, 1})},
        {VOLUME_KEY, littleEndianBytes({&volume, 1})},
    };
}

void useDefaults(TunerState& state) {
    state.volumeLevel = DEFAULT_VOLUME_LEVEL;
    state.currentFrequency = DEFAULT_FREQUENCY;
}

}  // namespace

ProfileUse loadSettings(TunerState& state, const ProfileStore& profile, MessageBoxes& boxes) {
    std::uint32_t version = 0;
    bool versionFound = false;
    TunerState loaded = state;
    std::string problem;
    {
        // Opening and checking the file is the slowest part of start-up after the toolkit: do it
        // once. The reader's transaction ends with this block, before any message waits.
        ProfileReader reader = profile.reader();
        versionFound = readWords(reader, VERSION_KEY, {&version, 1});
        if (versionFound && version == SETTINGS_VERSION) {
            readValues(reader, loaded);
        }
        problem = reader.problem();
    }
    if (terminationRequested()) {
        return ProfileUse::keepAsStored;
    }
    if (!problem.empty()) {
        useDefaults(state);
        boxes.showMessageBox(TUNER_TITLE, "Cannot read the settings from " +
                                              profile.path() + ": " + problem +
                                              ". The tuner starts with the default settings and "
                                              "leaves the saved ones as they are.");
        return ProfileUse::keepAsStored;
    }
    if (!versionFound) {
        useDefaults(state);
    } else if (version == SETTINGS_VERSION) {
        state = loaded;
    } else {
        useDefaults(state);
        if (version == 0) {
            boxes.showMessageBox(INVALID_VERSION_TITLE, INVALID_VERSION_TEXT);
        } else {
            boxes.showMessageBox(NEWER_VERSION_TITLE, NEWER_VERSION_TEXT);
        }
    }
    return ProfileUse::saveAtExit;
}

std::string saveSettings(const TunerState& state, const TunerState& since, ProfileStore& store,
                         SaveWait wait) {
    return store.updateEntries(
        APPLICATION,
        [&](const ProfileValues& stored) {
            std::optional<TunerState> settings = storedSettings(stored);
            return entriesOf(settings ? merged(state, since, *settings) : state);
        },
        wait);
}
