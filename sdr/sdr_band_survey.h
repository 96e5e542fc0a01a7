#pragma once

#include <memory>

#include "receiver/band_survey.h"
#include "sdr/survey_work.h"

// The band survey of an SDR receiver as the window steps it: each step only looks at what the
// receiver's DSP thread has found. Destroying it midway cancels the survey, and the receiver
// goes back to the station it played.
class SdrBandSurvey final : public BandSurvey {
public:
    // How often a step looks.
    static constexpr std::chrono::milliseconds POLL{100};

    explicit SdrBandSurvey(std::shared_ptr<SurveyWork> work) : work_(std::move(work)) {}
    ~SdrBandSurvey() override { work_->cancel(); }

    std::optional<std::chrono::milliseconds> step() override;
    double progress() const override { return work_->finished() ? 1.0 : work_->progress(); }
    const std::vector<SurveyedStation>& stations() const override { return stations_; }
    const std::vector<BandLevel>& levels() const override { return levels_; }
    const char* levelUnit() const override { return "dB"; }

private:
    std::shared_ptr<SurveyWork> work_;
    std::vector<SurveyedStation> stations_;
    std::vector<BandLevel> levels_;
};
