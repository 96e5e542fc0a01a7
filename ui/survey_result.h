#pragma once

#include <string>
#include <vector>

#include "receiver/band_survey.h"

// What a finished survey of the band found, kept after the survey itself has gone.
struct SurveyResult {
    std::vector<SurveyedStation> stations;  // by rising frequency
    std::vector<BandLevel> levels;          // by rising frequency
    std::string levelUnit;                  // "dB", "%"

    bool empty() const { return stations.empty() && levels.empty(); }
};

// Where the last survey is kept from one run to the next.
class SurveyRecord {
public:
    virtual ~SurveyRecord() = default;
    // The survey last kept; empty when there is none or it cannot be read.
    virtual SurveyResult last() const = 0;
    // Replaces the kept survey. Returns what the user should be told, empty when it was kept.
    virtual std::string keep(const SurveyResult& result) = 0;
};

// Told of each step of a survey, of its end and of each change of the frequency tuned, on the
// tuner's one thread.
class SurveyWatcher {
public:
    virtual ~SurveyWatcher() = default;
    virtual void surveyChanged() = 0;
};
