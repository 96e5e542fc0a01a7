/*
 * Picks a tuner's frequency unit from its capability bits; 1 Hz is tested first, so it wins when
 * both bits are set.
 */
#include "v4l2/tuner_units.h"

#include <linux/videodev2.h>

TunerUnit tunerUnitFor(std::uint32_t tunerCapability) {
    if (tunerCapability & V4L2_TUNER_CAP_1HZ) {
        return TunerUnit::oneHertz;
    }
    if (tunerCapability & V4L2_TUNER_CAP_LOW) {
        return TunerUnit::sixtyTwoAndAHalfHertz;
    }
    return TunerUnit::sixtyTwoAndAHalfKilohertz;
}
