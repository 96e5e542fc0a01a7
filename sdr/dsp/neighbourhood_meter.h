#pragma once

#include <liquid/liquid.h>

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

// What the device delivers around the station, seen as an averaged spectrum: one short
// transform every WINDOW_SECONDS, averaged like the signal quality's windows. From it come the
// noise floor (the mean of the quietest quarter of the bins in the middle of the span, where a
// stick's own filters do not roll off), so that a neighbour never counts as noise, and how much
// stronger than the station its strongest neighbour 200 kHz away is.
class NeighbourhoodMeter {
public:
    static constexpr std::size_t BINS = 256;
    static constexpr double WINDOW_SECONDS = 0.005;
    static constexpr double AVERAGE_WINDOWS = 40;

    explicit NeighbourhoodMeter(double sampleRate);
    ~NeighbourhoodMeter();
    NeighbourhoodMeter(const NeighbourhoodMeter&) = delete;
    NeighbourhoodMeter& operator=(const NeighbourhoodMeter&) = delete;

    void execute(std::span<const std::complex<float>> iq);
    void reset();

    bool measured() const { return windows_ > 0; }
    // Noise power per hertz, in the units of |sample|^2.
    double noiseDensity() const;
    // The stronger neighbour channel's power (130-270 kHz either side of `stationHz`, counted
    // from the middle of the span) against the station's own (within 100 kHz), in dB.
    double neighbourDb(double stationHz) const;

private:
    void transform(const std::complex<float>* samples);
    double power(double fromHz, double toHz) const;

    double sampleRate_;
    std::size_t window_;
    std::size_t sinceLast_;
    std::vector<float> taper_;
    double taperPower_ = 0;
    std::vector<std::complex<float>> in_, out_;
    fftplan plan_;
    std::vector<double> average_;
    mutable std::vector<double> sorted_;
    std::size_t windows_ = 0;
};
