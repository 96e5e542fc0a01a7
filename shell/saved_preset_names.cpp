/*
 * Stores the presets' station names as one profile value and merges this tuner's changes into it.
 * load sets the baseline in known_, and keep compares against it to tell which slots were changed
 * here. load therefore belongs before the first keep: against an empty baseline, each slot that is
 * filled in would count as changed.
 */
#include "shell/saved_preset_names.h"

#include <algorithm>

namespace {

constexpr char APPLICATION[] = "KXTUNE";
constexpr char NAMES_KEY[] = "PRESETNAMES";
constexpr std::uint8_t NAMES_VERSION = 1;
constexpr std::size_t LONGEST_NAME = 255;
// The version byte, then per preset 4 bytes of frequency, 1 of length and the longest name.
constexpr std::size_t LONGEST_VALUE = 1 + PRESET_COUNT * (4 + 1 + LONGEST_NAME);

PresetNameTable storedNames(const ProfileValues& stored) {
    std::vector<std::uint8_t> bytes(LONGEST_VALUE + 1);
    bytes.resize(stored.readData(APPLICATION, NAMES_KEY, bytes.data(), bytes.size()).value_or(0));
    return decodePresetNames(bytes);
}

}  // namespace

std::vector<std::uint8_t> encodePresetNames(const PresetNameTable& names) {
    std::vector<std::uint8_t> bytes{NAMES_VERSION};
    for (const PresetName& named : names) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<std::uint8_t>(named.frequency >> shift));
        }
        // Longer than any station's name; cut where the length byte can say.
        std::size_t length = std::min(named.name.size(), LONGEST_NAME);
        bytes.push_back(static_cast<std::uint8_t>(length));
        bytes.insert(bytes.end(), named.name.begin(),
                     named.name.begin() + static_cast<long>(length));
    }
    return bytes;
}

// Each length is checked against what is left, so none reaches past the value; a value longer
// than the longest this version writes is not of this version.
PresetNameTable decodePresetNames(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty() || bytes.size() > LONGEST_VALUE || bytes[0] != NAMES_VERSION) {
        return {};
    }
    PresetNameTable names;
    std::size_t at = 1;
    // No count is stored: the table's own size says how many presets must follow.
    for (PresetName& named : names) {
        // The frequency and the length byte together.
        if (bytes.size() - at < 5) {
            return {};
        }
        named.frequency = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            // The lowest byte comes first: 2E 22 00 00 is 0x222E, or 8750.
            named.frequency |= Frequency{bytes[at++]} << shift;
        }
        std::size_t length = bytes[at++];
        if (bytes.size() - at < length) {
            return {};
        }
        named.name.assign(bytes.begin() + static_cast<long>(at),
                          bytes.begin() + static_cast<long>(at + length));
        at += length;
    }
    return at == bytes.size() ? names : PresetNameTable{};
}

PresetNameTable SavedPresetNames::load() {
    known_ = storedNames(profile_.reader());
    return known_;
}

std::string SavedPresetNames::keep(const PresetNameTable& names) {
    std::string problem = profile_.updateEntries(APPLICATION, [&](const ProfileValues& stored) {
        PresetNameTable merged = storedNames(stored);
        for (std::size_t slot = 0; slot < names.size(); ++slot) {
            // If this tuner changed slot 2 and another has since stored a new name in slot 5, the
            // merged table holds both.
            if (names[slot] != known_[slot]) {
                merged[slot] = names[slot];
            }
        }
        return std::vector<ProfileEntry>{{NAMES_KEY, encodePresetNames(merged)}};
    });
    if (problem.empty()) {
        // Takes `names`, not the merged table: a slot changed elsewhere would otherwise differ
        // from this tuner's older name and be overwritten at the next keep. After a failure the
        // baseline stays, so the same changes are tried again.
        known_ = names;
    }
    return problem;
}
