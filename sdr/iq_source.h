#pragma once

#include <chrono>
#include <complex>
#include <span>
#include <string>

// Where an SDR receiver's I/Q samples come from: a device through SoapySDR or the synthetic
// band. open() and close() come from the receiver's owner, or from its capture thread while the
// device is away; everything else from its capture thread only, so a device is never used from
// two threads.
class IqSource {
public:
    virtual ~IqSource() = default;

    // Takes the device and starts the stream. Returns what the user should be told, empty when
    // samples flow. Once open, a later open() takes the same stick again, wherever it now is.
    virtual std::string open() = 0;
    virtual void close() = 0;

    virtual double sampleRate() const = 0;
    virtual void setCenterFrequency(double hz) = 0;

    // What read() reports besides a count of samples.
    static constexpr long GONE = -1;  // the device stopped for good (unplugged)
    // Waits at most `timeout` for samples; returns how many it wrote (0 when none came in time).
    virtual long read(std::span<std::complex<float>> out, std::chrono::milliseconds timeout) = 0;

    // Asks the device for less gain after clipped samples; returns false when it has no less.
    virtual bool lowerGain() { return false; }
    // The device's name for the title and the receiver menu.
    virtual std::string name() const = 0;

    // Whether its calls can take long (a device on the network), so that even open() must not
    // come from the window's thread.
    virtual bool answersSlowly() const { return false; }

    // Which stick this is, for its frequency correction; empty where there is no stick.
    virtual std::string stickKey() const { return {}; }
    // Tunes as a stick whose crystal is `ppm` parts per million fast must be tuned to land where
    // asked; taken after open() and kept for the opens that follow.
    virtual void correctFrequency(double /*ppm*/) {}
};
