#include "sdr/dsp/pilot_pll.h"

#include <liquid/liquid.h>

#include <cmath>
#include <numbers>

#include "sdr/dsp/broadcast_fm.h"

namespace {

// The loop's natural frequency. liquid's second-order loop takes its square (in radians per
// sample) as "bandwidth" and is damped at 0.5.
constexpr double LOOP_NATURAL_HZ = 40;
constexpr double MIXER_CUTOFF_HZ = 2000;
constexpr double LOCK_DETECTOR_SECONDS = 0.003;
// In-phase pilot level (fraction of the maximum deviation) to lock and to let go.
constexpr float LOCK_LEVEL = static_cast<float>(PILOT_LEVEL * 0.5);
constexpr float UNLOCK_LEVEL = static_cast<float>(PILOT_LEVEL * 0.3);

float onePole(double cutoffHz, double rate) {
    return static_cast<float>(1 - std::exp(-2 * std::numbers::pi * cutoffHz / rate));
}

}  // namespace

struct PilotPll::Liquid {
    nco_crcf nco;
    float frequency;  // radians per sample
};

PilotPll::PilotPll(double sampleRate)
    : liquid_(new Liquid{nco_crcf_create(LIQUID_VCO),
                         static_cast<float>(2 * std::numbers::pi * PILOT_HZ / sampleRate)}),
      smoothing_(onePole(MIXER_CUTOFF_HZ, sampleRate)),
      levelSmoothing_(static_cast<float>(1 - std::exp(-1 / (sampleRate * LOCK_DETECTOR_SECONDS)))) {
    nco_crcf_set_frequency(liquid_->nco, liquid_->frequency);
    double naturalFrequency = 2 * std::numbers::pi * LOOP_NATURAL_HZ / sampleRate;
    nco_crcf_pll_set_bandwidth(liquid_->nco,
                               static_cast<float>(naturalFrequency * naturalFrequency));
}

PilotPll::~PilotPll() {
    nco_crcf_destroy(liquid_->nco);
}

void PilotPll::execute(std::span<const float> mpx, std::span<float> subcarrier) {
    nco_crcf nco = liquid_->nco;
    for (std::size_t i = 0; i < mpx.size(); ++i) {
        float s, c;
        nco_crcf_sincos(nco, &s, &c);
        // The pilot A sin(a) against the loop's e^(j phi): after smoothing, (A/2) (sin(a - phi),
        // -cos(a - phi)). In lock the first part is the error and the second the level.
        mixed_ += smoothing_ * (std::complex<float>(mpx[i] * c, -mpx[i] * s) - mixed_);
        float error = std::atan2(mixed_.real(), -mixed_.imag());
        level_ += levelSmoothing_ * (-mixed_.imag() - level_);
        subcarrier[i] = 4 * s * c;
        nco_crcf_pll_step(nco, error);
        nco_crcf_step(nco);
    }
    if (locked_) {
        locked_ = 2 * level_ >= UNLOCK_LEVEL;
    } else {
        locked_ = 2 * level_ >= LOCK_LEVEL;
    }
}

void PilotPll::reset() {
    nco_crcf_reset(liquid_->nco);
    nco_crcf_set_frequency(liquid_->nco, liquid_->frequency);
    mixed_ = {0, 0};
    level_ = 0;
    locked_ = false;
}

float PilotPll::phase() const {
    return nco_crcf_get_phase(liquid_->nco);
}
