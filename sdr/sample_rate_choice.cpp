/*
 * Gathers the usable rates from both lists, sorts them, drops duplicates and moves the preferred
 * one to the front.
 */
#include "sdr/sample_rate_choice.h"

#include <algorithm>

std::vector<double> sampleRatesToTry(const std::vector<double>& rates,
                                     const std::vector<std::pair<double, double>>& ranges) {
    std::vector<double> usable;
    for (double rate : rates) {
        if (rate >= LOWEST_RATE && rate <= HIGHEST_RATE) {
            usable.push_back(rate);
        }
    }
    for (auto [low, high] : ranges) {
        if (low <= PREFERRED_RATE && PREFERRED_RATE <= high) {
            usable.push_back(PREFERRED_RATE);
        } else if (high >= LOWEST_RATE && low <= HIGHEST_RATE) {
            // A range without the preferred rate gives its lowest usable one: 0.25 to 1 MS/s
            // yields 0.96.
            usable.push_back(std::max(low, LOWEST_RATE));
        }
    }
    std::sort(usable.begin(), usable.end());
    usable.erase(std::unique(usable.begin(), usable.end()), usable.end());
    auto preferred = std::find(usable.begin(), usable.end(), PREFERRED_RATE);
    if (preferred != usable.end()) {
        // Rotating keeps the rest ascending: 0.96, 1.024, 2.048 becomes 1.024, 0.96, 2.048.
        std::rotate(usable.begin(), preferred, preferred + 1);
    }
    return usable;
}
