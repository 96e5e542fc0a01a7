#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "sdr/iq_source.h"

namespace SoapySDR {
class Device;
class Stream;
}  // namespace SoapySDR

// An SDR stick through SoapySDR, opened by its arguments ("driver=rtlsdr,serial=...", or empty
// for the first device found). The sample rate is the one kxtune likes best among those the
// device offers (see chooseSampleRate); gain is left to the device's automatic control where it
// has one, else set to the middle of its range and lowered on overload. A stream error is taken
// for a hiccup until errors have gone on for a second without a sample.
class SoapySource final : public IqSource {
public:
    explicit SoapySource(std::string arguments) : arguments_(std::move(arguments)) {}
    ~SoapySource() override { close(); }

    std::string open() override;
    void close() override;
    double sampleRate() const override { return sampleRate_; }
    void setCenterFrequency(double hz) override;
    long read(std::span<std::complex<float>> out, std::chrono::milliseconds timeout) override;
    bool lowerGain() override;
    std::string name() const override { return name_; }

private:
    std::string arguments_;
    std::string name_ = "SDR";
    SoapySDR::Device* device_ = nullptr;
    SoapySDR::Stream* stream_ = nullptr;
    double sampleRate_ = 0;
    bool manualGain_ = false;
    std::optional<std::chrono::steady_clock::time_point> failingSince_;
};
