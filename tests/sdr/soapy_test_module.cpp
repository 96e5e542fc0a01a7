// A SoapySDR device module that serves the synthetic band, so that tests run the real device
// path: SoapySDR loads it from SOAPY_SDR_PLUGIN_PATH like any stick's module.
//
// Device arguments steer it (after driver=kxtune_test):
//   absent=1          no device is found
//   rates=R1;R2       the sample rates it offers (default 250000;1024000;2400000)
//   refuse_rates=1    it refuses every rate it is asked for
//   serial=S          its serial (without one it is known by its driver and label)
//   stop_after_ms=N   after N ms it stops sending, reports errors and is found no more, as when
//                     unplugged for good
//   unplugged_while=FILE  while FILE exists it is unplugged: not found, not made, and a stream
//                     already open reports errors; it comes back with the next device number
//   hiccup_after_ms=N after N ms it reports stream errors for 200 ms, then sends again
//   hang_while=FILE   a read waits as long as FILE exists, as a hung driver does
//   overload=1        its samples clip while its gain is above 8 dB
//   clock_ppm=N       its clock runs N parts per million fast (negative: slow)
//   tuning_ppm=N      its crystal is N parts per million fast, so it tunes that much high unless
//                     corrected through setFrequencyCorrection
//   no_correction=1   it has no frequency correction of its own
//   stations=...      the band, as KXTUNE_VIRTUAL_STATIONS (default: the built-in band)

#include <SoapySDR/Device.hpp>
#include <SoapySDR/Errors.hpp>
#include <SoapySDR/Formats.hpp>
#include <SoapySDR/Logger.hpp>
#include <SoapySDR/Registry.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "receiver/station_list.h"
#include "sdr/virtual_source.h"

namespace {

constexpr double FULL_GAIN = 40;

std::string argument(const SoapySDR::Kwargs& args, const std::string& key,
                     const std::string& otherwise = "") {
    auto found = args.find(key);
    return found == args.end() ? otherwise : found->second;
}

std::string serialOf(const SoapySDR::Kwargs& args) {
    return argument(args, "serial");
}

// The sticks that stopped for good, by serial; only devices told to stop look here.
std::mutex stoppedMutex;
std::set<std::string> stopped;

bool pluggedIn(const SoapySDR::Kwargs& args) {
    std::string unplugged = argument(args, "unplugged_while");
    if (!unplugged.empty() && std::filesystem::exists(unplugged)) {
        return false;
    }
    std::lock_guard lock(stoppedMutex);
    return !args.count("stop_after_ms") || !stopped.count(serialOf(args));
}

class SyntheticDevice final : public SoapySDR::Device {
public:
    explicit SyntheticDevice(const SoapySDR::Kwargs& args)
        : args_(args),
          tuningError_(std::stod(argument(args, "tuning_ppm", "0"))),
          ownCorrection_(argument(args, "no_correction") != "1"),
          refuseRates_(argument(args, "refuse_rates") == "1"),
          stopAfterMs_(std::stol(argument(args, "stop_after_ms", "-1"))),
          hiccupAfterMs_(std::stol(argument(args, "hiccup_after_ms", "-1"))),
          hangWhile_(argument(args, "hang_while")),
          overload_(argument(args, "overload") == "1"),
          clockError_(std::stod(argument(args, "clock_ppm", "0")) * 1e-6) {
        std::istringstream rates(argument(args, "rates", "250000;1024000;2400000"));
        for (std::string rate; std::getline(rates, rate, ';');) {
            rates_.push_back(std::stod(rate));
        }
        std::string stations = argument(args, "stations", "");
        stations_ =
            args.count("stations") ? parseStationList(stations).stations : builtInStations();
    }

    std::string getDriverKey() const override { return "kxtune_test"; }
    std::string getHardwareKey() const override { return "kxtune synthetic band"; }
    size_t getNumChannels(const int direction) const override {
        return direction == SOAPY_SDR_RX ? 1 : 0;
    }
    std::vector<std::string> getStreamFormats(const int, const size_t) const override {
        return {SOAPY_SDR_CF32};
    }
    std::string getNativeStreamFormat(const int, const size_t, double& fullScale) const override {
        fullScale = 1;
        return SOAPY_SDR_CF32;
    }

    std::vector<double> listSampleRates(const int, const size_t) const override { return rates_; }
    void setSampleRate(const int, const size_t, const double rate) override {
        if (refuseRates_ || std::find(rates_.begin(), rates_.end(), rate) == rates_.end()) {
            throw std::runtime_error("sample rate not supported");
        }
        rate_ = rate;
        // Programs such as gqrx set the rate once the stream is set up, as a stick allows.
        if (source_) {
            makeSource();
        }
    }
    double getSampleRate(const int, const size_t) const override { return rate_; }

    void setFrequency(const int, const size_t, const double frequency,
                      const SoapySDR::Kwargs&) override {
        frequency_ = frequency;
        tune();
    }
    double getFrequency(const int, const size_t) const override { return frequency_; }

    bool hasFrequencyCorrection(const int, const size_t) const override { return ownCorrection_; }
    void setFrequencyCorrection(const int, const size_t, const double ppm) override {
        if (!ownCorrection_) {
            throw std::runtime_error("no frequency correction");
        }
        correction_ = ppm;
        tune();
    }
    double getFrequencyCorrection(const int, const size_t) const override { return correction_; }

    bool hasGainMode(const int, const size_t) const override { return false; }
    SoapySDR::Range getGainRange(const int, const size_t) const override {
        return SoapySDR::Range(0, FULL_GAIN);
    }
    void setGain(const int, const size_t, const double gain) override { gain_ = gain; }
    double getGain(const int, const size_t) const override { return gain_; }

    SoapySDR::Stream* setupStream(const int direction, const std::string& format,
                                  const std::vector<size_t>&, const SoapySDR::Kwargs&) override {
        if (direction != SOAPY_SDR_RX || format != SOAPY_SDR_CF32) {
            throw std::runtime_error("only CF32 reception");
        }
        makeSource();
        return reinterpret_cast<SoapySDR::Stream*>(source_.get());
    }
    void closeStream(SoapySDR::Stream*) override {
        source_.reset();
        active_ = false;
    }
    int activateStream(SoapySDR::Stream*, const int, const long long, const size_t) override {
        source_->open();
        active_ = true;
        started_ = std::chrono::steady_clock::now();
        return 0;
    }
    int deactivateStream(SoapySDR::Stream*, const int, const long long) override {
        active_ = false;
        return 0;
    }

    int readStream(SoapySDR::Stream*, void* const* buffers, const size_t count, int& flags,
                   long long&, const long timeoutUs) override {
        flags = 0;
        if (stopAfterMs_ >= 0 &&
            std::chrono::steady_clock::now() - started_ > std::chrono::milliseconds(stopAfterMs_)) {
            std::lock_guard lock(stoppedMutex);
            stopped.insert(serialOf(args_));
        }
        if (!pluggedIn(args_)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a USB error is not instant
            return SOAPY_SDR_STREAM_ERROR;
        }
        auto running = std::chrono::steady_clock::now() - started_;
        if (hiccupAfterMs_ >= 0 && running > std::chrono::milliseconds(hiccupAfterMs_) &&
            running < std::chrono::milliseconds(hiccupAfterMs_ + 200)) {
            return SOAPY_SDR_STREAM_ERROR;
        }
        while (!hangWhile_.empty() && std::filesystem::exists(hangWhile_)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::span out(static_cast<std::complex<float>*>(buffers[0]), count);
        std::lock_guard lock(sourceMutex_);
        long read = source_->read(out, std::chrono::milliseconds(timeoutUs / 1000));
        if (read == 0) {
            return SOAPY_SDR_TIMEOUT;
        }
        if (overload_ && gain_ > 8) {
            for (std::complex<float>& x : out.first(static_cast<std::size_t>(read))) {
                x = {std::clamp(x.real() * 8, -1.0f, 1.0f), std::clamp(x.imag() * 8, -1.0f, 1.0f)};
            }
        }
        return static_cast<int>(read);
    }

private:
    void makeSource() {
        std::lock_guard lock(sourceMutex_);
        bool active = source_ && active_;
        source_ = std::make_unique<VirtualSource>(stations_, rate_, "", clockError_);
        tune();
        if (active) {
            source_->open();
        }
    }

    // Where the synthetic band is received: what was asked for, off by the crystal's error
    // less the correction.
    void tune() {
        if (source_) {
            source_->setCenterFrequency(frequency_ * (1 + (tuningError_ - correction_) * 1e-6));
        }
    }

    SoapySDR::Kwargs args_;
    double tuningError_;
    bool ownCorrection_;
    double correction_ = 0;
    std::vector<double> rates_;
    bool refuseRates_;
    long stopAfterMs_;
    long hiccupAfterMs_;
    std::string hangWhile_;
    bool overload_;
    double clockError_;
    std::vector<VirtualStation> stations_;
    double rate_ = 0, frequency_ = 100e6, gain_ = FULL_GAIN;
    std::mutex sourceMutex_;  // a new rate replaces the source while a stream may read it
    std::unique_ptr<VirtualSource> source_;
    bool active_ = false;
    std::chrono::steady_clock::time_point started_;
};

// Each time an unplugged stick comes back, the bus gives it the next device number.
std::mutex plugMutex;
unsigned deviceNumber = 1;
bool wasUnplugged = false;

SoapySDR::KwargsList findSyntheticDevices(const SoapySDR::Kwargs& args) {
    if (argument(args, "absent") == "1") {
        return {};
    }
    std::lock_guard lock(plugMutex);
    if (!pluggedIn(args)) {
        wasUnplugged = true;
        return {};
    }
    if (wasUnplugged) {
        wasUnplugged = false;
        ++deviceNumber;
    }
    SoapySDR::Kwargs device = args;
    device["driver"] = "kxtune_test";
    device["label"] = "kxtune test SDR";
    device["device_number"] = std::to_string(deviceNumber);
    return {device};
}

SoapySDR::Device* makeSyntheticDevice(const SoapySDR::Kwargs& args) {
    if (!pluggedIn(args)) {
        throw std::runtime_error("no such device");
    }
    return new SyntheticDevice(args);
}

SoapySDR::Registry registration("kxtune_test", &findSyntheticDevices, &makeSyntheticDevice,
                                SOAPY_SDR_ABI_VERSION);

// Stand-ins for modules that are not sticks: a sound server's monitor, found by any search, and
// a network search that talks while it looks, as UHD's does. Neither may be taken for a stick.
SoapySDR::KwargsList findImpostor(const SoapySDR::Kwargs& args, const std::string& driver) {
    SoapySDR::log(SOAPY_SDR_WARNING, ("[" + driver + "] searching the network").c_str());
    SoapySDR::Kwargs device = args;
    device["driver"] = driver;
    device["label"] = driver + " impostor";
    return {device};
}

SoapySDR::Registry audioImpostor(
    "audio", [](const SoapySDR::Kwargs& args) { return findImpostor(args, "audio"); },
    &makeSyntheticDevice, SOAPY_SDR_ABI_VERSION);
SoapySDR::Registry uhdImpostor(
    "uhd", [](const SoapySDR::Kwargs& args) { return findImpostor(args, "uhd"); },
    &makeSyntheticDevice, SOAPY_SDR_ABI_VERSION);

}  // namespace
