/*
 * Plays a receiver from public fields: the test sets what the answers are to be, and the code
 * under test gets them through the Receiver interface. Commands and status reads are logged in
 * `calls` in order, whereas questions such as the station's name, the capabilities or a pending
 * problem leave no trace there.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "receiver/receiver.h"

// A receiver whose answers a test sets and whose calls it records. Like a real one, it forgets
// its RDS texts when it is tuned.
class ScriptedReceiver final : public Receiver {
public:
    explicit ScriptedReceiver(std::string name = "Scripted radio") : name_(std::move(name)) {}

    std::string open() override {
        calls.push_back("open");
        return {};
    }
    void close() override { calls.push_back("close"); }
    void tuneTo(Frequency frequency) override {
        calls.push_back("tuneTo " + std::to_string(frequency));
        // A test that wants texts on the new frequency sets them after tuning. The status, signal
        // and programme type stay as they were.
        station.clear();
        text.clear();
    }
    void setVolume(std::uint8_t level) override {
        calls.push_back("setVolume " + std::to_string(level));
    }
    std::uint8_t readStatus() override {
        calls.push_back("readStatus");
        return status;
    }
    // A view of the field itself, so it must not be kept across a change of `station`, such as the
    // one tuneTo makes.
    std::string_view stationName() const override { return station; }
    std::string_view radioText() const override { return text; }
    std::optional<SignalMeasure> signalMeasure() const override { return signal; }
    int programmeType() const override { return programme; }
    bool canMute() const override { return muting; }
    ReceiverCapabilities capabilities() const override {
        // Starts from the base class's answers, so capabilities not set here keep their defaults.
        ReceiverCapabilities capabilities = Receiver::capabilities();
        capabilities.statusCostsNothing = statusFree;
        capabilities.rds = rds;
        // Derived from `signal`, so the capability and signalMeasure() cannot contradict each
        // other.
        capabilities.signalMeasured = signal.has_value();
        capabilities.volume = volume;
        capabilities.settling = settling;
        return capabilities;
    }
    void setMuted(bool muted) override { calls.push_back(muted ? "mute" : "unmute"); }
    std::string displayName() const override { return name_; }
    // Hands the problem over once: the next call gives an empty text until the test sets another.
    std::string takeProblem() override { return std::exchange(problem, {}); }

    std::vector<std::string> calls;
    std::uint8_t status = STATUS_MONO | STATUS_NO_SIGNAL;
    std::string station;
    std::string text;
    std::string problem;
    bool muting = false;
    bool statusFree = false;
    VolumeControl volume = VolumeControl::DeviceLevels;
    std::chrono::milliseconds settling{50};
    // Left as they are, it tells no more than the card.
    bool rds = false;
    std::optional<SignalMeasure> signal;
    int programme = -1;

private:
    std::string name_;
};
