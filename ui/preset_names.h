#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "shell/tuner_state.h"

// A preset's station name with the frequency it was stored with: it names that frequency only.
struct PresetName {
    Frequency frequency = 0;
    std::string name;
    bool operator==(const PresetName&) const = default;
};
using PresetNameTable = std::array<PresetName, PRESET_COUNT>;

// Where the presets' names are kept from one run to the next.
class PresetNameRecord {
public:
    virtual ~PresetNameRecord() = default;
    // The names kept; all empty when there are none or they cannot be read.
    virtual PresetNameTable load() = 0;
    // Keeps the names. Returns what the user should be told, empty when they were kept.
    virtual std::string keep(const PresetNameTable& names) = 0;
};

// The station each preset holds, by the name known when it was stored (the RDS name heard, the
// survey's), kept in a record where there is one.
class PresetNames {
public:
    // What the record holds; without a record, names last for this run only.
    explicit PresetNames(PresetNameRecord* record = nullptr);

    // Empty where the preset is empty, or holds another frequency than its name was stored with.
    std::string_view at(const PresetTable& presets, int slot) const;

    // Follows the presets: one stored with another frequency takes the name `knownAt` gives
    // for it, or none; one without a name takes a name that has become known. Returns whether
    // a name changed.
    bool follow(const PresetTable& presets, const std::function<std::string(Frequency)>& knownAt);

    // Keeps what changed since the last keep in the record. Returns what the user should be
    // told, empty when all is kept.
    std::string keep();

private:
    PresetNameRecord* record_;
    PresetNameTable names_;
    bool unkept_ = false;
};
