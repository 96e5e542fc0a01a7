#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "receiver/frequency.h"
#include "receiver/signal_measure.h"

// A station that a survey of the band found.
struct SurveyedStation {
    Frequency frequency = 0;
    std::string name;        // RDS programme service name as received; empty where none was read
    int programmeType = -1;  // RDS programme type 0-31; -1 where none was read
    std::optional<SignalMeasure> signal;  // in the receiver's own unit, where it measures one
    bool stereo = false;
};

// The band's level at one frequency, as the survey saw it: the spectrum where the receiver sees
// one, else the signal it measured on each channel.
struct BandLevel {
    double megahertz;
    float level;  // in the unit of BandSurvey::levelUnit()
};

// A survey of the whole band, done a step at a time from the window's event loop so that the
// window, the bus and the screen reader are served throughout. Each step returns promptly.
class BandSurvey {
public:
    virtual ~BandSurvey() = default;

    // Does the next piece of work. Returns how long to wait before the next step, or nothing when
    // the survey is over.
    virtual std::optional<std::chrono::milliseconds> step() = 0;
    // How far it has come, 0 to 1.
    virtual double progress() const = 0;
    // What it found so far, by rising frequency.
    virtual const std::vector<SurveyedStation>& stations() const = 0;
    // The band's level so far, by rising frequency.
    virtual const std::vector<BandLevel>& levels() const = 0;
    virtual const char* levelUnit() const = 0;  // "dB", "%"
};
