/*
 * Returns the card's band as soon as one range covers it whole, else trims the furthest-reaching
 * stretch to the 100 kHz grid.
 */
#include "receiver/band.h"

#include <algorithm>

namespace {

constexpr Frequency WIDE_SPACING = 10;

}  // namespace

Band bandFor(const std::vector<TuningRange>& ranges) {
    const TuningRange* best = nullptr;
    Frequency bestReach = 0;
    for (const TuningRange& range : ranges) {
        if (range.lowest <= CARD_BAND.lowest && range.highest >= CARD_BAND.highestFine) {
            return CARD_BAND;
        }
        Frequency low = std::max(range.lowest, LOWEST_FM_FREQUENCY);
        Frequency high = std::min(range.highest, CARD_BAND.highestFine);
        // The subtraction is unsigned and would wrap for a range wholly outside the limits, so
        // that counts as 0.
        Frequency reach = high >= low ? high - low + 1 : 0;
        if (reach > bestReach) {
            best = &range;
            bestReach = reach;
        }
    }
    // Ten consecutive frequencies always hold a multiple of 10, so a stretch that passes has at
    // least one channel.
    if (!best || bestReach < WIDE_SPACING) {
        return CARD_BAND;
    }
    Frequency lowest = std::max(best->lowest, LOWEST_FM_FREQUENCY);
    // Rounds up to the grid: 7603 gains 7 and becomes 7610, while the outer modulo leaves 7600
    // alone.
    lowest += (WIDE_SPACING - lowest % WIDE_SPACING) % WIDE_SPACING;
    Frequency highest = std::min(best->highest, CARD_BAND.highestFine);
    return {lowest, highest - highest % WIDE_SPACING, highest, WIDE_SPACING};
}
