/*
 * Turns multiplex samples into differentially decoded bits. Each block is mixed down, decimated in
 * two stages and resampled to 8 samples per bit; then a matched filter runs at every sample, and a
 * bit is decided only at the phase with the most energy. The oscillator, filters, energies and
 * phase average carry over between calls, so blocks must come in order, and reset belongs at a
 * break in the signal.
 */
#include "sdr/dsp/rds_demodulator.h"

#include <liquid/liquid.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sdr/dsp/broadcast_fm.h"

namespace {

constexpr double DECIMATED_RATE = 12000;
// Passes RDS (within 2.4 kHz) and stops the stereo sidebands, which end 4 kHz away.
constexpr double PASS_EDGE_HZ = 2400;
constexpr double STOP_EDGE_HZ = 4000;
constexpr float STOPBAND_DB = 50;
// Near the FM threshold the discriminator's clicks stand some 40 dB above RDS across the whole
// multiplex; what the short first stage lets fold onto RDS must lie well below that.
constexpr float COARSE_STOPBAND_DB = 70;
constexpr float ENERGY_SMOOTHING = 1.0f / 64;  // per bit
constexpr float PHASE_SMOOTHING = 1.0f / 32;   // per bit

// At 240 kHz this gives 20, which splits into a coarse 10 and a fine 2, for 12 kHz. Below 12 kHz
// the division gives 0, hence the floor of 1.
unsigned decimationFor(double mpxRate) {
    return std::max(1u, static_cast<unsigned>(mpxRate / DECIMATED_RATE));
}

// The sharp stage's factor: the smallest that divides the whole decimation (all of a prime).
unsigned fineFactorFor(double mpxRate) {
    unsigned factor = decimationFor(mpxRate);
    for (unsigned fine = 2; fine < factor; ++fine) {
        if (factor % fine == 0) {
            return fine;
        }
    }
    return factor;
}

}  // namespace

struct RdsDemodulator::Liquid {
    resamp_crcf resampler;
};

// The first stage need only stop what folds to within 4 kHz of zero: at 240 kHz it delivers 24
// kHz, so its stop band starts at 20 kHz, and the second stage removes the rest. coarse_ must be
// declared before the members whose sizes use its factor.
RdsDemodulator::RdsDemodulator(double mpxRate, std::size_t largestBlock)
    : coarse_(decimationFor(mpxRate) / fineFactorFor(mpxRate), mpxRate, PASS_EDGE_HZ,
              mpxRate * fineFactorFor(mpxRate) / decimationFor(mpxRate) - STOP_EDGE_HZ,
              COARSE_STOPBAND_DB, largestBlock),
      fine_(fineFactorFor(mpxRate), mpxRate / coarse_.factor(), PASS_EDGE_HZ, STOP_EDGE_HZ,
            STOPBAND_DB, largestBlock / coarse_.factor() + 1),
      carrierStep_(std::polar(1.0, -2 * std::numbers::pi * RDS_SUBCARRIER_HZ / mpxRate)),
      mixed_(largestBlock),
      between_(largestBlock / coarse_.factor() + 1),
      filtered_(largestBlock / decimationFor(mpxRate) + 2) {
    double decimatedRate = mpxRate / decimationFor(mpxRate);
    float rate = static_cast<float>(RDS_BIT_RATE * SAMPLES_PER_BIT / decimatedRate);
    resampled_.resize(static_cast<std::size_t>(filtered_.size() * rate) + 8);
    liquid_.reset(new Liquid{resamp_crcf_create(rate, 8, 0.45f, 60, 32)});
}

// Defined here, where Liquid is complete, as unique_ptr needs to delete it. The resampler is a C
// object and has to be destroyed by hand first.
RdsDemodulator::~RdsDemodulator() {
    resamp_crcf_destroy(liquid_->resampler);
}

std::size_t RdsDemodulator::bitsRoom(std::size_t mpxCount) const {
    return mpxCount / (coarse_.factor() * fine_.factor()) / 8 + 4;
}

std::size_t RdsDemodulator::execute(std::span<const float> mpx, std::span<std::uint8_t> bits) {
    // Samples beyond the largest block given to the constructor are ignored, as the buffers have
    // no room for them.
    std::size_t n = std::min(mpx.size(), mixed_.size());
    std::complex<double> carrier = carrier_;
    for (std::size_t i = 0; i < n; ++i) {
        mixed_[i] = mpx[i] * std::complex<float>(carrier);
        carrier *= carrierStep_;
    }
    // Rounding lets the phasor's length drift, so it is set back to 1 once per block.
    carrier_ = carrier / std::abs(carrier);
    std::size_t middle = coarse_.execute(std::span(mixed_).first(n), between_);
    std::size_t decimated = fine_.execute(std::span(between_).first(middle), filtered_);
    unsigned resampled = 0;
    resamp_crcf_execute_block(liquid_->resampler, filtered_.data(),
                              static_cast<unsigned>(decimated), resampled_.data(), &resampled);

    std::size_t count = 0;
    for (unsigned i = 0; i < resampled; ++i) {
        history_[position_] = resampled_[i];
        // Biphase: the first half of a bit against the second half, ending at this sample.
        std::complex<float> matched{0, 0};
        for (int k = 0; k < SAMPLES_PER_BIT; ++k) {
            // Adding SAMPLES_PER_BIT keeps the index from going negative: position 2 with k = 5
            // gives 5.
            std::complex<float> x = history_[(position_ - k + SAMPLES_PER_BIT) % SAMPLES_PER_BIT];
            matched += k < SAMPLES_PER_BIT / 2 ? -x : x;
        }
        phaseEnergy_[position_] +=
            ENERGY_SMOOTHING * (std::norm(matched) - phaseEnergy_[position_]);
        int best = 0;
        for (int k = 1; k < SAMPLES_PER_BIT; ++k) {
            if (phaseEnergy_[k] > phaseEnergy_[best]) {
                best = k;
            }
        }
        // At most one bit is taken per phase and turn. When the best phase moves, a bit can be
        // read twice or missed, which the decoder sees as a slip.
        if (position_ == best && count < bits.size()) {
            squaredAverage_ += PHASE_SMOOTHING * (matched * matched - squaredAverage_);
            // Symbols at angle a and a + 180 degrees both square to 2a, so half the averaged angle
            // is the carrier's phase, give or take half a turn.
            std::complex<float> reference = std::polar(1.0f, -std::arg(squaredAverage_) / 2);
            bool symbol = (matched * reference).real() > 0;
            // Only a change between symbols counts, so it does not matter if both are upside down.
            bits[count++] = symbol != previousSymbol_ ? 1 : 0;
            previousSymbol_ = symbol;
        }
        position_ = (position_ + 1) % SAMPLES_PER_BIT;
    }
    return count;
}

// carrier_ and position_ run on, as phase and timing are measured anew from any starting point.
void RdsDemodulator::reset() {
    coarse_.reset();
    fine_.reset();
    resamp_crcf_reset(liquid_->resampler);
    for (int k = 0; k < SAMPLES_PER_BIT; ++k) {
        history_[k] = {0, 0};
        phaseEnergy_[k] = 0;
    }
    squaredAverage_ = {0, 0};
    previousSymbol_ = false;
}
