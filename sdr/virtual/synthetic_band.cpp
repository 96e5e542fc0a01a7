/*
 * Builds a stretch of the FM band in memory: station settings become SyntheticStation objects, and
 * white noise is drawn once into a table of complex samples. Each generate() call fills the
 * caller's buffer from that table, then has the stations add their signals around the centre last
 * set by tune(). The two static functions prepare settings for the constructor, from a station
 * list or from a fixed survey table.
 */
#include "sdr/virtual/synthetic_band.h"

#include <cmath>
#include <cstdio>
#include <random>

namespace {

// A power of two, so that generate() can wrap its index with a mask.
constexpr std::size_t NOISE_SAMPLES = 1 << 16;
constexpr double CHANNEL_HZ = 200e3;
constexpr float STATION_LEVEL_DB = -12;

}  // namespace

SyntheticBand::SyntheticBand(const std::vector<SyntheticStationSettings>& stations,
                             double sampleRate, double cnrDb)
    : sampleRate_(sampleRate), noise_(NOISE_SAMPLES) {
    for (const SyntheticStationSettings& settings : stations) {
        stations_.emplace_back(settings, sampleRate);
    }
    // Noise power over the whole rate, so that a channel holds a station's power / CNR of it.
    double carrierPower = std::pow(10.0, STATION_LEVEL_DB / 10.0);
    double noisePower = carrierPower / std::pow(10.0, cnrDb / 10.0) * sampleRate / CHANNEL_HZ;
    std::mt19937 random(7);
    std::normal_distribution<float> normal(0, static_cast<float>(std::sqrt(noisePower / 2)));
    for (std::complex<float>& n : noise_) {
        n = {normal(random), normal(random)};
    }
}

std::vector<SyntheticStationSettings> SyntheticBand::stationsFor(
    const std::vector<VirtualStation>& list) {
    std::vector<SyntheticStationSettings> stations;
    for (std::size_t i = 0; i < list.size(); ++i) {
        char name[16], text[64];
        double mhz = list[i].kHz / 1000.0;
        // Padded to width 6: 88.1 gives "KX 88.10" and 101.9 gives "KX101.90", both the eight
        // characters an RDS name holds.
        std::snprintf(name, sizeof name, "KX%6.2f", mhz);
        std::snprintf(text, sizeof text, "Virtual station on %.2f MHz", mhz);
        SyntheticStationSettings s;
        s.carrierHz = list[i].kHz * 1e3;
        s.levelDb = STATION_LEVEL_DB;
        s.stereo = !list[i].mono;
        s.leftHz = leftHzOf(i);
        s.rightHz = rightHzOf(i);
        s.name = name;
        s.text = text;
        stations.push_back(s);
    }
    return stations;
}

std::vector<SyntheticStationSettings> SyntheticBand::surveyBand() {
    struct Entry {
        double mhz;
        double errorHz;
        double cnrDb;
        bool stereo;
        const char* name;
        int programmeType;
    };
    static constexpr Entry ENTRIES[] = {
        {87.70, 1500, 45, true, "METRO FM", 10},   {88.10, -2500, 56, true, "KX 88.10", 10},
        {89.30, 3000, 15, false, "RIVERSID", 3},   {91.50, 0, 50, true, "KLASSIK ", 14},
        {91.70, -3500, 47, true, "ROCK 917", 11},  {94.70, 2000, 40, false, "INFO 24 ", 1},
        {97.30, -1000, 15, true, "VALLEY  ", 25},  {99.10, 4000, 52, true, "JAZZLINE", 24},
        {99.30, -2000, 50, true, "CITYBEAT", 10},  {101.90, 2500, 22, false, "SPORT 1 ", 4},
        {104.90, -4000, 54, true, "KIDS FM ", 18}, {107.70, 1000, 30, false, "CAMPUS  ", 7},
    };
    std::vector<SyntheticStationSettings> stations;
    for (std::size_t i = 0; i < std::size(ENTRIES); ++i) {
        const Entry& entry = ENTRIES[i];
        SyntheticStationSettings s;
        s.carrierHz = entry.mhz * 1e6 + entry.errorHz;
        // The ratio holds for a band built with the default CLEAN_CNR_DB: 15 becomes -12 + 15 - 60
        // = -57 dB.
        s.levelDb = static_cast<float>(STATION_LEVEL_DB + entry.cnrDb - CLEAN_CNR_DB);
        s.stereo = entry.stereo;
        s.leftHz = leftHzOf(i);
        s.rightHz = rightHzOf(i);
        s.name = entry.name;
        s.text = std::string("You are listening to ") + entry.name;
        s.programmeType = entry.programmeType;
        stations.push_back(s);
    }
    return stations;
}

void SyntheticBand::generate(std::span<std::complex<float>> out) {
    // The noise table read from a new random place each time, so it does not repeat audibly.
    noiseState_ = noiseState_ * 1664525u + 1013904223u;
    // The upper 16 bits give a start from 0 to 65535, exactly the table's range.
    std::size_t start = noiseState_ >> 16;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Overwrites the buffer, whereas addTo() adds to it, so the noise has to come first.
        out[i] = noise_[(start + i) & (NOISE_SAMPLES - 1)];
    }
    for (SyntheticStation& station : stations_) {
        station.addTo(out, centerHz_);
    }
}
