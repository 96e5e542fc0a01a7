#include "sdr/dsp/pilot_pll.h"

#include <liquid/liquid.h>

#include <cmath>
#include <numbers>

#include "sdr/dsp/broadcast_fm.h"
#include "sdr/dsp/fast_atan2.h"

namespace {

// A second-order loop (proportional and integral paths) with this natural frequency and
// damping: narrow enough that audio does not wobble the phase, wide enough to lock in ~10 ms.
constexpr double LOOP_NATURAL_HZ = 40;
constexpr double LOOP_DAMPING = 0.707;
constexpr double MIXER_CUTOFF_HZ = 2000;
constexpr double LOCK_DETECTOR_SECONDS = 0.003;
// In-phase pilot level (fraction of the maximum deviation) to lock and to let go.
constexpr float LOCK_LEVEL = static_cast<float>(PILOT_LEVEL * 0.5);
constexpr float UNLOCK_LEVEL = static_cast<float>(PILOT_LEVEL * 0.3);

float onePole(double cutoffHz, double rate) {
    return static_cast<float>(1 - std::exp(-2 * std::numbers::pi * cutoffHz / rate));
}

}  // namespace

// liquid's oscillator gives sine and cosine from its table; the loop keeps its own phase and
// frequency in double precision and sets the oscillator's phase at every sample.
struct PilotPll::Liquid {
    nco_crcf nco;
    double nominal;  // radians per sample
    double frequency;
    double phase;
    double proportional, integral;
};

PilotPll::PilotPll(double sampleRate)
    : liquid_(new Liquid{nco_crcf_create(LIQUID_NCO), 2 * std::numbers::pi * PILOT_HZ / sampleRate,
                         0, 0, 0, 0}),
      smoothing_(onePole(MIXER_CUTOFF_HZ, sampleRate)),
      levelSmoothing_(static_cast<float>(1 - std::exp(-1 / (sampleRate * LOCK_DETECTOR_SECONDS)))) {
    double natural = 2 * std::numbers::pi * LOOP_NATURAL_HZ / sampleRate;
    liquid_->proportional = 2 * LOOP_DAMPING * natural;
    liquid_->integral = natural * natural;
    reset();
}

PilotPll::~PilotPll() {
    nco_crcf_destroy(liquid_->nco);
}

void PilotPll::execute(std::span<const float> mpx, std::span<float> subcarrier) {
    Liquid& l = *liquid_;
    constexpr double TWO_PI = 2 * std::numbers::pi;
    for (std::size_t i = 0; i < mpx.size(); ++i) {
        float s, c;
        nco_crcf_set_phase(l.nco, static_cast<float>(l.phase));
        nco_crcf_sincos(l.nco, &s, &c);
        // The pilot A sin(a) against the loop's e^(j phi): after smoothing, (A/2) (sin(a - phi),
        // -cos(a - phi)). In lock the first part is the error and the second the level.
        mixed_ += smoothing_ * (std::complex<float>(mpx[i] * c, -mpx[i] * s) - mixed_);
        float error = fastAtan2(mixed_.real(), -mixed_.imag());
        level_ += levelSmoothing_ * (-mixed_.imag() - level_);
        subcarrier[i] = 4 * s * c;
        l.frequency += l.integral * error;
        l.phase += l.nominal + l.frequency + l.proportional * error;
        if (l.phase >= TWO_PI) {
            l.phase -= TWO_PI;
        } else if (l.phase < 0) {
            l.phase += TWO_PI;
        }
    }
    if (locked_) {
        locked_ = 2 * level_ >= UNLOCK_LEVEL;
    } else {
        locked_ = 2 * level_ >= LOCK_LEVEL;
    }
}

void PilotPll::reset() {
    liquid_->frequency = 0;
    liquid_->phase = 0;
    mixed_ = {0, 0};
    level_ = 0;
    locked_ = false;
}

float PilotPll::phase() const {
    return static_cast<float>(liquid_->phase);
}
