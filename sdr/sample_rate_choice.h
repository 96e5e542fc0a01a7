#pragma once

#include <optional>
#include <utility>
#include <vector>

// The rates kxtune can demodulate from: the channel with its neighbours' guard on both sides of
// an offset of a quarter of the rate needs 0.96 MS/s at least; above 3.2 MS/s the work grows for
// nothing.
inline constexpr double LOWEST_RATE = 0.96e6;
inline constexpr double HIGHEST_RATE = 3.2e6;
// Liked best: cheap to demodulate and offered by nearly every stick.
inline constexpr double PREFERRED_RATE = 1.024e6;

// Orders the rates a device offers (single rates, and ranges as (low, high) pairs) by preference:
// the preferred rate when offered, then the usable ones from the lowest up. Empty when none is
// usable.
std::vector<double> sampleRatesToTry(const std::vector<double>& rates,
                                     const std::vector<std::pair<double, double>>& ranges);
