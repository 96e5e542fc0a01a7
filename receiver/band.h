#pragma once

#include "receiver/frequency.h"

// The FM band as the tuner moves through it: station steps, scans and typed frequencies keep to
// 87.50-107.90 MHz, fine steps reach 108.00 MHz.
inline constexpr Frequency LOWEST_FREQUENCY = 8750;
inline constexpr Frequency HIGHEST_CHANNEL = 10790;
inline constexpr Frequency HIGHEST_FINE_FREQUENCY = 10800;

constexpr bool inBand(Frequency f) {
    return f >= LOWEST_FREQUENCY && f <= HIGHEST_CHANNEL;
}
