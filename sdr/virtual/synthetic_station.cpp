#include "sdr/virtual/synthetic_station.h"

#include <cmath>
#include <numbers>

#include "sdr/dsp/broadcast_fm.h"

namespace {

constexpr int PULSE_POINTS = 3000;  // over the 1.5 bits a symbol spans
constexpr double PULSE_START = -0.25, PULSE_SPAN = 1.5;

std::complex<double> rotation(double hz, double rate) {
    return std::polar(1.0, 2 * std::numbers::pi * hz / rate);
}

// The amplitude a pre-emphasis network gives a tone.
double preemphasis(double hz, double seconds) {
    return std::hypot(1.0, 2 * std::numbers::pi * hz * seconds);
}

double toneLevel(double hz, const SyntheticStationSettings& settings) {
    return hz > 0 ? settings.toneLevel * preemphasis(hz, settings.preemphasisSeconds) : 0;
}

// e^(jx) for |x| below 0.5 by its series: the carrier's step at every sample, without sincos.
std::complex<double> smallRotation(double x) {
    double x2 = x * x;
    double c = 1 - x2 / 2 * (1 - x2 / 12 * (1 - x2 / 30));
    double s = x * (1 - x2 / 6 * (1 - x2 / 20 * (1 - x2 / 42)));
    return {c, s};
}

// One biphase symbol: a raised-cosine half-wave up, then one down, each a bit wide, half a bit
// apart. It keeps RDS within about 2.4 kHz of its subcarrier.
float biphasePulse(double u) {
    auto lobe = [](double v) {
        return std::fabs(v) < 0.5 ? std::pow(std::cos(std::numbers::pi * v), 2) : 0.0;
    };
    return static_cast<float>(lobe(u - 0.25) - lobe(u - 0.75));
}

// The phase steps once per sample by the frequency at the sample, where a station's phase moves
// by the frequency's mean over the sample: a tone at `hz` would come out 1/sinc(pi hz / rate)
// too strong. Negligible in the audio band, it is 0.2% at 38 kHz at 1 MS/s, which a receiver
// would hear as crosstalk of -60 dB.
double sampleHoldCorrection(double hz, double rate) {
    double x = std::numbers::pi * hz / rate;
    return std::sin(x) / x;
}

std::uint16_t programmeIdFor(double carrierHz) {
    return static_cast<std::uint16_t>(0xC000 | static_cast<unsigned>(carrierHz / 1e5) % 0x1000);
}

}  // namespace

SyntheticStation::SyntheticStation(const SyntheticStationSettings& settings, double sampleRate)
    : settings_(settings),
      sampleRate_(sampleRate),
      rds_(programmeIdFor(settings.carrierHz), settings.name, settings.text,
           settings.programmeType),
      carrier_(std::polar(std::pow(10.0, settings.levelDb / 20.0), 0.0)),
      leftStep_(rotation(settings.leftHz, sampleRate)),
      rightStep_(rotation(settings.rightHz, sampleRate)),
      pilotStep_(rotation(PILOT_HZ, sampleRate)),
      leftLevel_(toneLevel(settings.leftHz, settings)),
      rightLevel_(toneLevel(settings.rightHz, settings)),
      pilotLevel_(PILOT_LEVEL * sampleHoldCorrection(PILOT_HZ, sampleRate)),
      differenceLevel_(sampleHoldCorrection(STEREO_SUBCARRIER_HZ, sampleRate)),
      rdsLevel_(RDS_LEVEL * sampleHoldCorrection(RDS_SUBCARRIER_HZ, sampleRate)),
      bitStep_(RDS_BIT_RATE / sampleRate),
      pulse_(PULSE_POINTS) {
    for (int i = 0; i < PULSE_POINTS; ++i) {
        pulse_[i] = biphasePulse(PULSE_START + PULSE_SPAN * i / PULSE_POINTS);
    }
}

float SyntheticStation::rdsWave(double u) const {
    int index = static_cast<int>((u - PULSE_START) / PULSE_SPAN * PULSE_POINTS);
    return index >= 0 && index < PULSE_POINTS ? pulse_[index] : 0.0f;
}

void SyntheticStation::addTo(std::span<std::complex<float>> out, double centerHz) {
    double offset = settings_.carrierHz - centerHz;
    if (std::fabs(offset) > sampleRate_ / 2 - 100e3) {
        return;  // outside what the device passes
    }
    std::complex<double> offsetStep = rotation(offset, sampleRate_);
    double deviation = 2 * std::numbers::pi * MAX_DEVIATION_HZ / sampleRate_;
    double amplitude = std::abs(carrier_);
    for (std::complex<float>& sample : out) {
        double l = leftLevel_ * left_.imag();
        double r = (settings_.stereo ? rightLevel_ * right_.imag() : l);
        double s = pilot_.imag(), c = pilot_.real();
        double mpx;
        if (settings_.stereo) {
            mpx = (l + r) / 2 + differenceLevel_ * (l - r) / 2 * (2 * s * c) + pilotLevel_ * s;
        } else {
            mpx = l;
        }
        if (settings_.rds) {
            double wave = symbols_[1] * rdsWave(bitTime_) + symbols_[0] * rdsWave(bitTime_ + 1) +
                          symbols_[2] * rdsWave(bitTime_ - 1);
            mpx += rdsLevel_ * wave * s * (3 - 4 * s * s);  // on sin(3 pilot phase)
        }
        carrier_ *= offsetStep * smallRotation(deviation * mpx);
        sample += std::complex<float>(carrier_);

        left_ *= leftStep_;
        right_ *= rightStep_;
        pilot_ *= pilotStep_;
        bitTime_ += bitStep_;
        if (bitTime_ >= 1) {
            bitTime_ -= 1;
            symbols_[0] = symbols_[1];
            symbols_[1] = symbols_[2];
            // Differential coding: a 1 changes the symbol, a 0 keeps it.
            symbols_[2] = rds_.nextBit() ? -symbols_[1] : symbols_[1];
        }
    }
    // Keep the rotating phasors on their circles.
    carrier_ *= amplitude / std::abs(carrier_);
    left_ /= std::abs(left_);
    right_ /= std::abs(right_);
    pilot_ /= std::abs(pilot_);
}
