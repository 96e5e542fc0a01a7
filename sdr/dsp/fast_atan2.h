#pragma once

#include <cmath>
#include <numbers>

// atan2 to within 1e-5 radians, several times faster than the library's: the discriminator and
// the pilot loop call it for every sample. A minimax polynomial for atan on [0, 1], then the
// octant. 1e-5 rad of phase step is 100 dB below full deviation. Written without branches, so
// that a loop calling it is vectorised.
inline float fastAtan2(float y, float x) {
    float ax = std::fabs(x), ay = std::fabs(y);
    float big = ax > ay ? ax : ay, small = ax > ay ? ay : ax;
    // 0/0 would be NaN: atan2(0, 0) is taken as 0.
    float z = small / (big > 0 ? big : 1.0f), z2 = z * z;
    float angle =
        z * (0.9998660f +
             z2 * (-0.3302995f + z2 * (0.1801410f + z2 * (-0.0851330f + z2 * 0.0208351f))));
    angle = ay > ax ? std::numbers::pi_v<float> / 2 - angle : angle;
    angle = x < 0 ? std::numbers::pi_v<float> - angle : angle;
    return y < 0 ? -angle : angle;
}
