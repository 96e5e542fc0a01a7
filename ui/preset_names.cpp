/*
 * Pairs each preset slot with a name and the frequency it belongs to, so a stale name shows up as
 * a mismatch. Following the presets marks the table unkept; keeping it writes the table to the
 * record.
 */
#include "ui/preset_names.h"

PresetNames::PresetNames(PresetNameRecord* record)
    : record_(record), names_(record ? record->load() : PresetNameTable{}) {}

std::string_view PresetNames::at(const PresetTable& presets, int slot) const {
    const PresetName& named = names_[static_cast<std::size_t>(slot)];
    Frequency stored = presets[static_cast<std::size_t>(slot)];
    return stored != 0 && named.frequency == stored ? std::string_view(named.name)
                                                    : std::string_view();
}

bool PresetNames::follow(const PresetTable& presets,
                         const std::function<std::string(Frequency)>& knownAt) {
    bool changed = false;
    for (std::size_t slot = 0; slot < presets.size(); ++slot) {
        PresetName& named = names_[slot];
        Frequency stored = presets[slot];
        // Settled slots never ask knownAt; a stored preset still without a name asks again on each
        // call.
        if (named.frequency == stored && (stored == 0 || !named.name.empty())) {
            continue;
        }
        PresetName now{stored, stored != 0 ? knownAt(stored) : std::string()};
        if (now != named) {
            named = std::move(now);
            changed = true;
        }
    }
    unkept_ = unkept_ || changed;
    return changed;
}

std::string PresetNames::keep() {
    if (!record_ || !unkept_) {
        return {};
    }
    std::string problem = record_->keep(names_);
    // A failed keep leaves the mark set, so the next call tries again.
    unkept_ = !problem.empty();
    return problem;
}
