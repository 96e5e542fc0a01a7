#include "sdr/soapy_source.h"

#include <SoapySDR/Device.hpp>
#include <SoapySDR/Errors.hpp>
#include <SoapySDR/Formats.hpp>

#include <algorithm>
#include <cmath>
#include <exception>
#include <thread>

#include "sdr/sample_rate_choice.h"
#include "sdr/soapy_arguments.h"
#include "sdr/soapy_sticks.h"

namespace {

// A stream error or time-out can be one bad USB transfer; only errors without a sample between
// them for this long mean the device has gone.
constexpr auto GONE_AFTER = std::chrono::seconds(1);
constexpr auto RETRY_AFTER = std::chrono::milliseconds(10);

std::string sentence(const std::string& arguments) {
    return arguments.empty() ? "the SDR" : "the SDR \"" + arguments + "\"";
}

std::string valueOf(const SoapySDR::Kwargs& arguments, const char* key) {
    auto found = arguments.find(key);
    return found == arguments.end() ? std::string() : found->second;
}

// Small device buffers, so that samples from before a retune are soon gone. Over the network
// the samples go in the smallest format the stick offers (CS8 is an eighth of CF32: 38 Mbit/s
// at 2.4 MS/s), over TCP, which a busy home network drops nothing of.
SoapySDR::Kwargs streamArguments(SoapySDR::Device& device, const std::string& driver) {
    SoapySDR::Kwargs arguments{{"buffers", "4"}, {"bufflen", "8192"}};
    if (driver != "remote") {
        return arguments;
    }
    std::vector<std::string> formats = device.getStreamFormats(SOAPY_SDR_RX, 0);
    for (const char* format : {SOAPY_SDR_CS8, SOAPY_SDR_CS16, SOAPY_SDR_CF32}) {
        if (std::find(formats.begin(), formats.end(), format) != formats.end()) {
            arguments["remote:format"] = format;
            break;
        }
    }
    arguments["remote:prot"] = "tcp";
    return arguments;
}

}  // namespace

bool SoapySource::answersSlowly() const {
    return valueOf(soapyArgumentsFrom(arguments_), "driver") == "remote";
}

std::string SoapySource::open() {
    routeSoapyLog();
    SoapySDR::KwargsList found;
    try {
        found = findSticks(arguments_);
    } catch (const std::exception& error) {
        return "kxtune could not look for " + sentence(arguments_) + ": " + error.what() + ".";
    }
    // Once a stick has been taken, only that stick will do.
    auto wanted = std::find_if(found.begin(), found.end(), [this](const SoapySDR::Kwargs& stick) {
        return serial_.empty() || valueOf(stick, "serial") == serial_;
    });
    if (wanted == found.end()) {
        return "No SDR found" + (arguments_.empty() ? "" : " for \"" + arguments_ + "\"") +
               ". Plug in the stick and install its SoapySDR module (for RTL2832U sticks the "
               "package soapysdr-module-rtlsdr), or set KXTUNE_CARD=virtual-sdr.";
    }
    try {
        return openFound(*wanted);
    } catch (const std::exception& error) {
        close();
        return "kxtune could not open " + sentence(arguments_) + ": " + error.what() + ".";
    }
}

std::string SoapySource::openFound(const SoapySDR::Kwargs& found) {
    device_ = SoapySDR::Device::make(found);
    std::string label = valueOf(found, "label");
    name_ = !label.empty() ? label : device_->getHardwareKey();
    serial_ = valueOf(found, "serial");
    stickKey_ = soapyArgumentsText(
        serial_.empty() ? SoapySDR::Kwargs{{"driver", device_->getDriverKey()}, {"label", name_}}
                        : SoapySDR::Kwargs{{"serial", serial_}});

    std::vector<std::pair<double, double>> ranges;
    for (const SoapySDR::Range& range : device_->getSampleRateRange(SOAPY_SDR_RX, 0)) {
        ranges.emplace_back(range.minimum(), range.maximum());
    }
    sampleRate_ = 0;
    for (double rate : sampleRatesToTry(device_->listSampleRates(SOAPY_SDR_RX, 0), ranges)) {
        try {
            device_->setSampleRate(SOAPY_SDR_RX, 0, rate);
            if (std::fabs(device_->getSampleRate(SOAPY_SDR_RX, 0) - rate) < 1) {
                sampleRate_ = rate;
                break;
            }
        } catch (const std::exception&) {
            // refused: try the next
        }
    }
    if (sampleRate_ == 0) {
        std::string problem = name_ +
                              " refused every sample rate kxtune can use (0.96 to 3.2 "
                              "million samples per second).";
        close();
        return problem;
    }
    if (device_->hasGainMode(SOAPY_SDR_RX, 0)) {
        device_->setGainMode(SOAPY_SDR_RX, 0, true);
    } else {
        SoapySDR::Range gain = device_->getGainRange(SOAPY_SDR_RX, 0);
        device_->setGain(SOAPY_SDR_RX, 0, (gain.minimum() + gain.maximum()) / 2);
        manualGain_ = true;
    }
    applyCorrection();
    stream_ = device_->setupStream(SOAPY_SDR_RX, SOAPY_SDR_CF32, {0},
                                   streamArguments(*device_, valueOf(found, "driver")));
    if (device_->activateStream(stream_) != 0) {
        std::string problem = name_ + " would not start sending samples.";
        close();
        return problem;
    }
    failingSince_.reset();
    return {};
}

void SoapySource::close() {
    if (device_ == nullptr) {
        return;
    }
    try {
        if (stream_ != nullptr) {
            device_->deactivateStream(stream_);
            device_->closeStream(stream_);
        }
        SoapySDR::Device::unmake(device_);
    } catch (const std::exception&) {
        // a device that has gone cannot be closed any better
    }
    stream_ = nullptr;
    device_ = nullptr;
}

void SoapySource::correctFrequency(double ppm) {
    correctionPpm_ = ppm;
    if (device_ != nullptr) {
        try {
            applyCorrection();
        } catch (const std::exception&) {
            // tuned without correction: the reception's AFC still finds the station
        }
    }
}

// The driver corrects where it can, which also puts its sample rate right; elsewhere each
// frequency asked for is moved by the error.
void SoapySource::applyCorrection() {
    tunedCorrected_ = !device_->hasFrequencyCorrection(SOAPY_SDR_RX, 0);
    if (!tunedCorrected_) {
        device_->setFrequencyCorrection(SOAPY_SDR_RX, 0, correctionPpm_);
    }
}

void SoapySource::setCenterFrequency(double hz) {
    if (device_ == nullptr) {
        return;
    }
    try {
        device_->setFrequency(SOAPY_SDR_RX, 0,
                              tunedCorrected_ ? hz / (1 + correctionPpm_ * 1e-6) : hz);
    } catch (const std::exception&) {
        // the next reads show whether the device still works
    }
}

long SoapySource::read(std::span<std::complex<float>> out, std::chrono::milliseconds timeout) {
    if (stream_ == nullptr) {
        return GONE;
    }
    void* buffers[] = {out.data()};
    int flags = 0;
    long long time = 0;
    int result;
    try {
        result = device_->readStream(stream_, buffers, out.size(), flags, time,
                                     static_cast<long>(timeout.count()) * 1000);
    } catch (const std::exception&) {
        return GONE;
    }
    auto now = std::chrono::steady_clock::now();
    if (result >= 0) {
        failingSince_.reset();
        return result;
    }
    if (result == SOAPY_SDR_TIMEOUT || result == SOAPY_SDR_OVERFLOW) {
        return 0;
    }
    if (!failingSince_) {
        failingSince_ = now;
    }
    if (now - *failingSince_ >= GONE_AFTER) {
        return GONE;
    }
    std::this_thread::sleep_for(RETRY_AFTER);  // a driver that fails at once is not spun on
    return 0;
}

bool SoapySource::lowerGain() {
    if (device_ == nullptr || !manualGain_) {
        return false;
    }
    try {
        double gain = device_->getGain(SOAPY_SDR_RX, 0);
        double lowest = device_->getGainRange(SOAPY_SDR_RX, 0).minimum();
        if (gain <= lowest) {
            return false;
        }
        device_->setGain(SOAPY_SDR_RX, 0, std::max(lowest, gain - 6));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
