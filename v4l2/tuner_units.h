#pragma once

#include <cstdint>

#include "receiver/frequency.h"

// The unit a V4L2 tuner counts its frequencies in, as its capabilities say.
enum class TunerUnit : std::uint32_t {
    sixtyTwoAndAHalfKilohertz,  // the default
    sixtyTwoAndAHalfHertz,      // V4L2_TUNER_CAP_LOW
    oneHertz,                   // V4L2_TUNER_CAP_1HZ
};

TunerUnit tunerUnitFor(std::uint32_t tunerCapability);

// `frequency` (10 kHz units) in the tuner's unit, rounded to the nearest unit (a half rounds
// up). Wide enough for every 32-bit Frequency, so a stray value cannot wrap into the band.
constexpr std::uint64_t tunerUnitsFor(Frequency frequency, TunerUnit unit) {
    const std::uint64_t hertz = std::uint64_t{frequency} * 10'000;
    switch (unit) {
        case TunerUnit::sixtyTwoAndAHalfHertz:
            return hertz * 2 / 125;  // exact: 10 kHz is 160 units
        case TunerUnit::oneHertz:
            return hertz;
        case TunerUnit::sixtyTwoAndAHalfKilohertz:
            break;
    }
    return (hertz * 2 + 62'500) / 125'000;
}

// `units` of the tuner in hertz.
constexpr std::uint64_t hertzForTunerUnits(std::uint32_t units, TunerUnit unit) {
    switch (unit) {
        case TunerUnit::sixtyTwoAndAHalfHertz:
            return std::uint64_t{units} * 125 / 2;
        case TunerUnit::oneHertz:
            return units;
        case TunerUnit::sixtyTwoAndAHalfKilohertz:
            break;
    }
    return std::uint64_t{units} * 62'500;
}
