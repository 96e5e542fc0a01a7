#pragma once

#include <vector>

#include "receiver/frequency.h"
#include "receiver/receiver_capabilities.h"

// The FM band as the tuner moves through it: station steps, scans and typed frequencies keep to
// its channels, fine steps reach its top. The card's band is 87.50-107.90 MHz on the odd
// 100 kHz of a 200 kHz grid, fine steps to 108.00 MHz.
struct Band {
    Frequency lowest;
    Frequency highestChannel;
    Frequency highestFine;
    Frequency spacing;  // between channels; a channel is `lowest` plus a whole number of them

    constexpr bool contains(Frequency f) const { return f >= lowest && f <= highestChannel; }
    constexpr bool reaches(Frequency f) const { return f >= lowest && f <= highestFine; }
    // How far f lies above the channel below it: 0 on a channel.
    constexpr Frequency offChannel(Frequency f) const {
        return (f % spacing + spacing - lowest % spacing) % spacing;
    }
    constexpr Frequency channelCount() const { return (highestChannel - lowest) / spacing + 1; }
    constexpr bool operator==(const Band&) const = default;
};

inline constexpr Band CARD_BAND{8750, 10790, 10800, 20};
inline constexpr Frequency LOWEST_FREQUENCY = CARD_BAND.lowest;
inline constexpr Frequency HIGHEST_CHANNEL = CARD_BAND.highestChannel;
inline constexpr Frequency HIGHEST_FINE_FREQUENCY = CARD_BAND.highestFine;
// The foot of the lowest FM broadcast band, the OIRT band's.
inline constexpr Frequency LOWEST_FM_FREQUENCY = 6580;

constexpr bool inBand(Frequency f) {
    return CARD_BAND.contains(f);
}

// The band to tune on a device that covers `ranges`: the card's wherever it is covered whole,
// else the covered stretch of 65.80-108.00 MHz that reaches furthest into it, on a 100 kHz grid
// (Japan's 76-90 MHz, the OIRT band, a tuner that stops short).
Band bandFor(const std::vector<TuningRange>& ranges);
