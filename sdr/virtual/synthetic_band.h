#pragma once

#include <complex>
#include <cstdint>
#include <span>
#include <vector>

#include "receiver/station_list.h"
#include "sdr/virtual/synthetic_station.h"

// A stretch of the FM band as an SDR tuned into it would deliver it: stations plus white noise,
// whose density puts a station of the usual level CLEAN_CNR_DB above the noise in its channel.
class SyntheticBand {
public:
    static constexpr double CLEAN_CNR_DB = 60;

    SyntheticBand(const std::vector<SyntheticStationSettings>& stations, double sampleRate,
                  double cnrDb = CLEAN_CNR_DB);

    // The stations of a station list, each with its own tones, name and text (see below).
    static std::vector<SyntheticStationSettings> stationsFor(
        const std::vector<VirtualStation>& list);
    // A band as a survey meets it: a dozen stations, stereo and mono, strong and weak (down to
    // 15 dB above the noise), pairs 200 kHz apart, carriers a few kHz off their channels, each
    // with its own name and programme type.
    static std::vector<SyntheticStationSettings> surveyBand();
    // What station `index` of such a list sends.
    static double leftHzOf(std::size_t index) { return 500 + 300.0 * index; }
    static double rightHzOf(std::size_t index) { return 650 + 300.0 * index; }

    double sampleRate() const { return sampleRate_; }
    // A stick whose crystal is `ppm` off tunes that much beside where it is asked to.
    void setTuningError(double ppm) { tuningError_ = ppm * 1e-6; }
    void tune(double centerHz) { centerHz_ = centerHz * (1 + tuningError_); }
    double center() const { return centerHz_; }
    // The next samples at the current tuning.
    void generate(std::span<std::complex<float>> out);

private:
    double sampleRate_;
    std::vector<SyntheticStation> stations_;
    double centerHz_ = 0;
    double tuningError_ = 0;
    std::vector<std::complex<float>> noise_;
    std::uint32_t noiseState_ = 12345;
};
