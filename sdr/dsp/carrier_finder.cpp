/*
 * Picks out the channels of a power spectrum that hold a station. The constructor estimates the
 * noise floor, against which the later steps measure. Each channel's core then gives a mean power
 * and a centre, and a channel counts when it is strong enough, well centred and not outdone by a
 * close neighbour. Offset zero lies at bin size / 2.
 */
#include "sdr/dsp/carrier_finder.h"

#include <algorithm>
#include <cmath>

namespace {
// Even where stations take four channels of five, a tenth of the bins is noise.
constexpr double FLOOR_PERCENTILE = 0.1;
}

CarrierFinder::CarrierFinder(std::span<const float> power, double binHz, double usableHz)
    : power_(power), binHz_(binHz) {
    // Bins taken on either side of the middle, held inside the spectrum. usableHz must cover at
    // least one bin, since the floor is read from this range.
    auto reach = std::min(power.size() / 2 - 1, static_cast<std::size_t>(usableHz / binHz));
    std::vector<float> sorted(power.begin() + static_cast<std::ptrdiff_t>(power.size() / 2 - reach),
                              power.begin() + static_cast<std::ptrdiff_t>(power.size() / 2 + reach));
    auto at = sorted.begin() + static_cast<std::ptrdiff_t>(FLOOR_PERCENTILE * sorted.size());
    // Puts only the wanted element in its sorted place, which is cheaper than a full sort: of 1000
    // bins, the one at index 100.
    std::nth_element(sorted.begin(), at, sorted.end());
    floor_ = *at;
}

CarrierFinder::Core CarrierFinder::coreAt(double offsetHz) const {
    auto middle = static_cast<double>(power_.size() / 2);
    auto first = static_cast<std::ptrdiff_t>(std::ceil(middle + (offsetHz - CORE_HZ) / binHz_));
    auto last = static_cast<std::ptrdiff_t>(std::floor(middle + (offsetHz + CORE_HZ) / binHz_));
    first = std::max<std::ptrdiff_t>(first, 0);
    last = std::min<std::ptrdiff_t>(last, static_cast<std::ptrdiff_t>(power_.size()) - 1);
    double sum = 0, excess = 0, moment = 0;
    for (std::ptrdiff_t i = first; i <= last; ++i) {
        double p = power_[static_cast<std::size_t>(i)];
        // Only power above the floor weighs in the centre, so even noise does not dilute a lean.
        // An excess of 1 at +10 kHz and 3 at -2 kHz gives (10 - 6) / 4 = +1 kHz.
        double above = std::max(0.0, p - floor_);
        sum += p;
        excess += above;
        moment += above * ((static_cast<double>(i) - middle) * binHz_ - offsetHz);
    }
    // At least 1, so that a channel wholly beyond the spectrum has mean 0 instead of dividing by
    // zero.
    std::ptrdiff_t bins = std::max<std::ptrdiff_t>(last - first + 1, 1);
    return {sum / static_cast<double>(bins), excess > 0 ? moment / excess : 0};
}

std::vector<std::size_t> CarrierFinder::stations(std::span<const double> channelOffsets) const {
    std::vector<Core> cores;
    for (double offset : channelOffsets) {
        cores.push_back(coreAt(offset));
    }
    double least = floor_ * std::pow(10.0, MARGIN_DB / 10);
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < cores.size(); ++i) {
        if (cores[i].mean < least || std::fabs(cores[i].centre) > LARGEST_LEAN_HZ) {
            continue;
        }
        bool strongest = true;
        for (std::size_t j = 0; j < cores.size(); ++j) {
            double distance = std::fabs(channelOffsets[j] - channelOffsets[i]);
            // Rivals count even when they were refused above, and on a tie both stay.
            if (j != i && distance < STATION_DISTANCE_HZ && cores[j].mean > cores[i].mean) {
                strongest = false;
            }
        }
        if (strongest) {
            found.push_back(i);
        }
    }
    return found;
}
