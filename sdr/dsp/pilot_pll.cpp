#include "sdr/dsp/pilot_pll.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sdr/dsp/broadcast_fm.h"
#include "sdr/dsp/fast_atan2.h"

namespace {

// A second-order loop (proportional and integral paths) with this natural frequency and
// damping: narrow enough that audio does not wobble the phase, wide enough to lock in ~10 ms.
constexpr double LOOP_NATURAL_HZ = 40;
constexpr double LOOP_DAMPING = 0.707;
constexpr double MIXER_CUTOFF_HZ = 400;
constexpr double LOCK_DETECTOR_SECONDS = 0.003;
// In-phase pilot level (fraction of the maximum deviation) to lock and to let go.
constexpr float LOCK_LEVEL = static_cast<float>(PILOT_LEVEL * 0.5);
constexpr float UNLOCK_LEVEL = static_cast<float>(PILOT_LEVEL * 0.3);

// The coefficient of a one-pole low-pass at `cutoffHz` applied once per `samples` samples.
float onePole(double cutoffHz, double rate, std::size_t samples) {
    return static_cast<float>(
        1 - std::exp(-2 * std::numbers::pi * cutoffHz * static_cast<double>(samples) / rate));
}

}  // namespace

PilotPll::PilotPll(double sampleRate)
    : nominalStep_(std::polar(1.0, 2 * std::numbers::pi * PILOT_HZ / sampleRate)),
      smoothing_(onePole(MIXER_CUTOFF_HZ, sampleRate, CHUNK)),
      levelSmoothing_(static_cast<float>(
          1 - std::exp(-static_cast<double>(CHUNK) / (sampleRate * LOCK_DETECTOR_SECONDS)))) {
    double natural = 2 * std::numbers::pi * LOOP_NATURAL_HZ / sampleRate;
    proportional_ = 2 * LOOP_DAMPING * natural;
    integral_ = natural * natural;
    reset();
}

inline void PilotPll::turn(const float* mpx, float* subcarrier, std::size_t n) {
    // The step beyond the nominal one is a few thousandths of a radian at most, where
    // e^(jd) = 1 - d^2/2 + j (d - d^3/6) is exact to far below a float's precision.
    double d = frequency_ + proportional_ * error_, d2 = d * d;
    std::complex<double> step = nominalStep_ * std::complex<double>(1 - d2 / 2, d * (1 - d2 / 6));
    double stepRe = step.real(), stepIm = step.imag();
    double re = oscillatorRe_, im = oscillatorIm_;
    float sumRe = sum_.real(), sumIm = sum_.imag();
    for (std::size_t i = 0; i < n; ++i) {
        auto c = static_cast<float>(re), s = static_cast<float>(im);
        sumRe += mpx[i] * c;
        sumIm -= mpx[i] * s;
        subcarrier[i] = 4 * s * c;
        double nextRe = re * stepRe - im * stepIm;
        im = re * stepIm + im * stepRe;
        re = nextRe;
    }
    // Rounding would slowly change the phasor's length; a correction per chunk keeps it at 1.
    double length = std::sqrt(re * re + im * im);
    oscillatorRe_ = re / length;
    oscillatorIm_ = im / length;
    sum_ = {sumRe, sumIm};
    filled_ += n;
}

void PilotPll::closeLoop() {
    // The pilot A sin(a) against the loop's e^(j phi): after smoothing, (A/2) (sin(a - phi),
    // -cos(a - phi)). In lock the first part is the error and the second the level.
    std::complex<float> mean = sum_ / static_cast<float>(CHUNK);
    smoothed_ += smoothing_ * (mean - smoothed_);
    mixed_ += smoothing_ * (smoothed_ - mixed_);
    error_ = fastAtan2(mixed_.real(), -mixed_.imag());
    level_ += levelSmoothing_ * (-mixed_.imag() - level_);
    frequency_ += integral_ * error_ * static_cast<double>(CHUNK);
    sum_ = {0, 0};
    filled_ = 0;
}

void PilotPll::execute(std::span<const float> mpx, std::span<float> subcarrier) {
    // A chunk may span two blocks, so that the loop closes at the same pace whatever the block
    // size: a short last chunk per block would shake the subcarrier's phase at the block rate.
    for (std::size_t start = 0; start < mpx.size();) {
        std::size_t n = std::min(CHUNK - filled_, mpx.size() - start);
        // Whole chunks, nearly all of them, with their length known to the compiler.
        if (n == CHUNK) {
            turn(mpx.data() + start, subcarrier.data() + start, CHUNK);
        } else {
            turn(mpx.data() + start, subcarrier.data() + start, n);
        }
        start += n;
        if (filled_ == CHUNK) {
            closeLoop();
        }
    }
    if (locked_) {
        locked_ = 2 * level_ >= UNLOCK_LEVEL;
    } else {
        locked_ = 2 * level_ >= LOCK_LEVEL;
    }
}

void PilotPll::reset() {
    oscillatorRe_ = 1;
    oscillatorIm_ = 0;
    frequency_ = 0;
    error_ = 0;
    mixed_ = smoothed_ = sum_ = {0, 0};
    filled_ = 0;
    level_ = 0;
    locked_ = false;
}
