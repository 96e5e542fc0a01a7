#pragma once

#include <complex>
#include <span>
#include <string>
#include <vector>

#include "sdr/virtual/rds_encoder.h"

// One FM broadcast station, made up sample by sample: a tone on each channel (pre-emphasised,
// so a receiver's de-emphasis gives them back at `toneLevel`), the pilot and 38 kHz L-R when in
// stereo, RDS on 57 kHz, all frequency-modulated at up to 75 kHz deviation onto a carrier.
struct SyntheticStationSettings {
    double carrierHz;
    float levelDb = -12;  // carrier amplitude, dB below full scale
    bool stereo = true;
    double leftHz = 1000, rightHz = 1500;  // a tone of 0 Hz: that side is silent
    float toneLevel = 0.5f;                // each tone, as a fraction of the maximum deviation
    bool rds = true;
    std::string name;
    std::string text;
    int programmeType = 10;  // pop music
    double preemphasisSeconds = 50e-6;
};

class SyntheticStation {
public:
    SyntheticStation(const SyntheticStationSettings& settings, double sampleRate);

    const SyntheticStationSettings& settings() const { return settings_; }
    // Adds this station's next samples to `out`, the device tuned to `centerHz`.
    void addTo(std::span<std::complex<float>> out, double centerHz);

private:
    float rdsWave(double bitTime) const;

    SyntheticStationSettings settings_;
    double sampleRate_;
    RdsEncoder rds_;
    std::complex<double> left_{1, 0}, right_{1, 0}, pilot_{1, 0}, carrier_;
    std::complex<double> leftStep_, rightStep_, pilotStep_;
    double leftLevel_, rightLevel_;
    // The pilot, L-R and RDS as sent, each made up for stepping the phase once per sample.
    double pilotLevel_, differenceLevel_, rdsLevel_;
    // RDS: where in the current bit we are (in bits), and the last three symbols (+1/-1).
    double bitTime_ = 0;
    double bitStep_;
    float symbols_[3] = {1, 1, 1};
    std::vector<float> pulse_;  // one symbol's waveform over 1.5 bits, finely sampled
};
