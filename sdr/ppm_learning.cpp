/*
 * Keeps one error estimate per tuned frequency in a fixed array and answers with their median.
 * heard() fills or replaces a slot, and ppm() sorts a copy, so the slots themselves stay as they
 * are.
 */
#include "sdr/ppm_learning.h"

#include <algorithm>
#include <cmath>

// With 50 ppm applied, a carrier 300 Hz low at 100 MHz leaves a residual of 3 ppm, so 53 is
// stored.
void PpmLearning::heard(double tunedHz, double offsetHz) {
    if (tunedHz <= 0 || !std::isfinite(offsetHz)) {
        return;
    }
    ++hearings_;
    // A stick that tunes high shows the carrier below where it belongs.
    double residual = -offsetHz / tunedHz * 1e6;
    auto heardBefore = std::find_if(stations_.begin(), stations_.begin() + count_,
                                    [&](const Station& s) { return s.hz == tunedHz; });
    Station* slot = nullptr;
    if (heardBefore != stations_.begin() + count_) {
        slot = &*heardBefore;
    } else if (count_ < STATIONS) {
        slot = &stations_[count_++];
    } else {
        // Reached only with every slot in use, so the whole array can be searched.
        slot = &*std::min_element(stations_.begin(), stations_.end(),
                                  [](const Station& a, const Station& b) {
                                      return a.heardAt < b.heardAt;
                                  });
    }
    *slot = {tunedHz, appliedPpm_ + residual, hearings_};
}

std::optional<double> PpmLearning::ppm() const {
    if (count_ == 0) {
        return std::nullopt;
    }
    std::array<double, STATIONS> estimates{};
    for (std::size_t i = 0; i < count_; ++i) {
        estimates[i] = stations_[i].ppm;
    }
    auto end = estimates.begin() + static_cast<long>(count_);
    std::sort(estimates.begin(), end);
    std::size_t middle = count_ / 2;
    // An even count averages the middle two: 48, 50, 53 and 90 give 51.5.
    return count_ % 2 ? estimates[middle] : (estimates[middle - 1] + estimates[middle]) / 2;
}
