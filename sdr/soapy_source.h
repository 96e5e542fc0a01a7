#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <SoapySDR/Types.hpp>

#include "sdr/iq_source.h"

namespace SoapySDR {
class Device;
class Stream;
}  // namespace SoapySDR

// An SDR stick through SoapySDR, opened by its arguments ("driver=rtlsdr,serial=...", or empty
// for the first device found). The sample rate is the one kxtune likes best among those the
// device offers (see chooseSampleRate); gain is left to the device's automatic control where it
// has one, else set to the middle of its range and lowered on overload. A stream error is taken
// for a hiccup until errors have gone on for a second without a sample. Opened again, it looks
// for the stick with the same serial, under whatever index or name it now has.
//
// A stick served over the network ("driver=remote,remote=HOST") streams in a compact format
// over TCP, so that 2.4 million samples a second fit a home network.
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
    bool answersSlowly() const override;
    std::string stickKey() const override { return stickKey_; }
    void correctFrequency(double ppm) override;

private:
    std::string openFound(const SoapySDR::Kwargs& found);
    void applyCorrection();

    std::string arguments_;
    std::string serial_;  // of the stick first opened
    std::string stickKey_;
    double correctionPpm_ = 0;
    bool tunedCorrected_ = false;  // the device has no correction of its own
    std::string name_ = "SDR";
    SoapySDR::Device* device_ = nullptr;
    SoapySDR::Stream* stream_ = nullptr;
    double sampleRate_ = 0;
    bool manualGain_ = false;
    std::optional<std::chrono::steady_clock::time_point> failingSince_;
};
