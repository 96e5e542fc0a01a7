#pragma once

#include <chrono>
#include <vector>

#include "receiver/station_list.h"
#include "sdr/iq_source.h"
#include "sdr/virtual/synthetic_band.h"

// The synthetic band as a device: samples come at the pace of a real stick, from the system's
// steady clock, or `clockError` faster (negative: slower) as from a stick whose crystal is off.
class VirtualSource final : public IqSource {
public:
    static constexpr double DEFAULT_RATE = 1.024e6;

    // `problem`: what was wrong with the list of stations, told at open().
    explicit VirtualSource(const std::vector<VirtualStation>& stations, double rate = DEFAULT_RATE,
                           std::string problem = {}, double clockError = 0);
    VirtualSource(const std::vector<SyntheticStationSettings>& stations, double rate);

    std::string open() override;
    void close() override {}
    double sampleRate() const override { return rate_; }
    void setCenterFrequency(double hz) override { band_.tune(hz); }
    long read(std::span<std::complex<float>> out, std::chrono::milliseconds timeout) override;
    std::string name() const override { return "Virtual SDR"; }

private:
    double rate_;
    double pace_;  // samples per second of the steady clock
    std::string problem_;
    SyntheticBand band_;
    std::chrono::steady_clock::time_point start_;
    std::uint64_t delivered_ = 0;
};
