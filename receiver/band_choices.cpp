/*
 * Narrows the fixed band choices to those a device covers, and looks up a saved name among them.
 */
#include "receiver/band_choices.h"

#include <algorithm>

std::vector<BandChoice> bandsCovered(const std::vector<TuningRange>& ranges) {
    std::vector<BandChoice> covered;
    for (const BandChoice& choice : BAND_CHOICES) {
        // A single range must hold the whole band; two that cover it only together do not count.
        bool whole = std::any_of(ranges.begin(), ranges.end(), [&](const TuningRange& range) {
            return range.lowest <= choice.band.lowest && range.highest >= choice.band.highestFine;
        });
        if (whole) {
            covered.push_back(choice);
        }
    }
    return covered;
}

Band bandChosen(const std::vector<TuningRange>& ranges, const std::string& chosen) {
    for (const BandChoice& choice : bandsCovered(ranges)) {
        if (chosen == choice.name) {
            return choice.band;
        }
    }
    // Reached for an unknown name and for a known band this device does not cover.
    return bandFor(ranges);
}
