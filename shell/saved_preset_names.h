#pragma once

#include <cstdint>
#include <vector>

#include "shell/profile_store.h"
#include "ui/preset_names.h"

// The presets' station names, kept in the profile under KXTUNE as "PRESETNAMES", beside the
// described presets, which stay as they are. Only the names this tuner changed are written over
// the stored ones, so that what other tuners kept meanwhile stays.
class SavedPresetNames final : public PresetNameRecord {
public:
    explicit SavedPresetNames(ProfileStore& profile) : profile_(profile) {}

    PresetNameTable load() override;
    std::string keep(const PresetNameTable& names) override;

private:
    ProfileStore& profile_;
    PresetNameTable known_;  // what was loaded or last kept
};

// The stored form: a version byte, then for each preset in button order its frequency (4 bytes,
// little-endian), the name's length (1 byte) and the name's bytes. Bytes that are not names of
// this version read as none.
std::vector<std::uint8_t> encodePresetNames(const PresetNameTable& names);
PresetNameTable decodePresetNames(const std::vector<std::uint8_t>& bytes);
