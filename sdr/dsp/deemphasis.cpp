#include "sdr/dsp/deemphasis.h"

#include <cmath>
#include <numbers>

#include "sdr/dsp/broadcast_fm.h"

Deemphasis::Deemphasis(double rate, double seconds) : rate_(rate) { setSeconds(seconds); }

void Deemphasis::setSeconds(double seconds) {
    // The pole where the network's own lies (impulse invariance); the gain keeps DC at 1.
    double pole = std::exp(-1 / (rate_ * seconds));
    // |1 + c e^(-jw)|^2 / (1 + c)^2 = wanted, a quadratic in c, with w and wanted those of the
    // audio band's edge. Its roots are each other's inverse: the smaller lies inside the circle.
    double w = 2 * std::numbers::pi * AUDIO_BANDWIDTH_HZ / rate_;
    double x = 2 * std::numbers::pi * AUDIO_BANDWIDTH_HZ * seconds;
    double onePole = (1 - pole) * (1 - pole) / (1 - 2 * pole * std::cos(w) + pole * pole);
    double wanted = 1 / (1 + x * x) / onePole;
    double a = 1 - wanted, b = std::cos(w) - wanted;
    double zero = (-b - std::sqrt(b * b - a * a)) / a;
    pole_ = static_cast<float>(pole);
    zero_ = static_cast<float>(zero);
    gain_ = static_cast<float>((1 - pole) / (1 + zero));
}
