#include "sdr/dsp/rds_demodulator.h"

#include <liquid/liquid.h>

#include <cmath>
#include <numbers>

#include "sdr/dsp/broadcast_fm.h"

namespace {

constexpr double DECIMATED_RATE = 12000;
// Passes RDS (within 2.4 kHz) and stops the stereo sidebands, which end 4 kHz away.
constexpr double PASS_EDGE_HZ = 2400;
constexpr double STOP_EDGE_HZ = 4000;
constexpr float STOPBAND_DB = 50;
constexpr float ENERGY_SMOOTHING = 1.0f / 64;  // per bit
constexpr float PHASE_SMOOTHING = 1.0f / 32;   // per bit

}  // namespace

struct RdsDemodulator::Liquid {
    nco_crcf mixer;
    firdecim_crcf filter;
    resamp_crcf resampler;
    double decimatedRate;
    std::vector<std::complex<float>> mixed, filtered, resampled;
};

RdsDemodulator::RdsDemodulator(double mpxRate, std::size_t largestBlock)
    : decimation_(static_cast<unsigned>(mpxRate / DECIMATED_RATE)) {
    double decimatedRate = mpxRate / decimation_;
    float transition = static_cast<float>((STOP_EDGE_HZ - PASS_EDGE_HZ) / mpxRate);
    unsigned length = estimate_req_filter_len(transition, STOPBAND_DB) | 1;
    std::vector<float> taps(length);
    liquid_firdes_kaiser(length, static_cast<float>((PASS_EDGE_HZ + STOP_EDGE_HZ) / 2 / mpxRate),
                         STOPBAND_DB, 0, taps.data());
    float rate = static_cast<float>(RDS_BIT_RATE * SAMPLES_PER_BIT / decimatedRate);
    std::size_t decimated = largestBlock / decimation_ + 1;
    liquid_.reset(new Liquid{
        nco_crcf_create(LIQUID_NCO), firdecim_crcf_create(decimation_, taps.data(), length),
        resamp_crcf_create(rate, 8, 0.45f, 60, 32), decimatedRate,
        std::vector<std::complex<float>>(largestBlock), std::vector<std::complex<float>>(decimated),
        std::vector<std::complex<float>>(decimated * 2 + 8)});
    nco_crcf_set_frequency(liquid_->mixer,
                           static_cast<float>(2 * std::numbers::pi * RDS_SUBCARRIER_HZ / mpxRate));
}

RdsDemodulator::~RdsDemodulator() {
    nco_crcf_destroy(liquid_->mixer);
    firdecim_crcf_destroy(liquid_->filter);
    resamp_crcf_destroy(liquid_->resampler);
}

std::size_t RdsDemodulator::bitsRoom(std::size_t mpxCount) const {
    return mpxCount / decimation_ / 8 + 4;
}

std::size_t RdsDemodulator::execute(std::span<const float> mpx, std::span<std::uint8_t> bits) {
    Liquid& l = *liquid_;
    std::size_t n = std::min(mpx.size(), l.mixed.size()) / decimation_ * decimation_;
    for (std::size_t i = 0; i < n; ++i) {
        std::complex<float> carrier;
        nco_crcf_cexpf(l.mixer, &carrier);
        l.mixed[i] = mpx[i] * std::conj(carrier);
        nco_crcf_step(l.mixer);
    }
    unsigned decimated = static_cast<unsigned>(n / decimation_);
    firdecim_crcf_execute_block(l.filter, l.mixed.data(), decimated, l.filtered.data());
    unsigned resampled = 0;
    resamp_crcf_execute_block(l.resampler, l.filtered.data(), decimated, l.resampled.data(),
                              &resampled);

    std::size_t count = 0;
    for (unsigned i = 0; i < resampled; ++i) {
        history_[position_] = l.resampled[i];
        // Biphase: the first half of a bit against the second half, ending at this sample.
        std::complex<float> matched{0, 0};
        for (int k = 0; k < SAMPLES_PER_BIT; ++k) {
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
        if (position_ == best && count < bits.size()) {
            squaredAverage_ += PHASE_SMOOTHING * (matched * matched - squaredAverage_);
            std::complex<float> reference = std::polar(1.0f, -std::arg(squaredAverage_) / 2);
            bool symbol = (matched * reference).real() > 0;
            bits[count++] = symbol != previousSymbol_ ? 1 : 0;
            previousSymbol_ = symbol;
        }
        position_ = (position_ + 1) % SAMPLES_PER_BIT;
    }
    return count;
}

void RdsDemodulator::reset() {
    firdecim_crcf_reset(liquid_->filter);
    resamp_crcf_reset(liquid_->resampler);
    for (int k = 0; k < SAMPLES_PER_BIT; ++k) {
        history_[k] = {0, 0};
        phaseEnergy_[k] = 0;
    }
    squaredAverage_ = {0, 0};
    previousSymbol_ = false;
}
