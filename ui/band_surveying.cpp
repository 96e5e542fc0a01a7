#include <algorithm>

#include "ui/stepping_survey.h"
#include "ui/tuner_dialog.h"

// Each step of the survey runs from the event loop, as a scan's do, so the window, the bus and
// the screen reader are served throughout; the status ticks leave the receiver to the survey.
void TunerDialog::startSurvey() {
    if (survey_ || !window_) {
        return;
    }
    stopScan();
    survey_ = receiver_->surveyBand(band_);
    if (!survey_) {
        survey_ = std::make_unique<SteppingSurvey>(*receiver_, band_);
    }
    surveyStep();
}

void TunerDialog::cancelSurvey() {
    endSurvey(false, true);
}

void TunerDialog::surveyStep() {
    std::optional<std::chrono::milliseconds> wait = survey_->step();
    if (!wait) {
        endSurvey(true, true);
        return;
    }
    for (SurveyWatcher* watcher : surveyWatchers_) {
        watcher->surveyChanged();
    }
    const BandSurvey* running = survey_.get();
    window_->after(*wait, [this, running] {
        // A step left pending by a survey that has ended belongs to no survey.
        if (survey_ && survey_.get() == running) {
            surveyStep();
        }
    });
}

// A kept survey that could not be written is still the last one for this run.
void TunerDialog::endSurvey(bool finished, bool retune) {
    if (!survey_) {
        return;
    }
    std::unique_ptr<BandSurvey> survey = std::move(survey_);
    if (finished) {
        ++surveysFinished_;
        lastSurvey_ = SurveyResult{survey->stations(), survey->levels(), survey->levelUnit()};
        std::string problem = surveyRecord_ ? surveyRecord_->keep(*lastSurvey_) : std::string();
        if (!problem.empty() && window_) {
            window_->showNotice(problem);
        }
    }
    survey.reset();
    if (retune && window_) {
        retuneAndShow();
    }
    for (SurveyWatcher* watcher : std::vector<SurveyWatcher*>(surveyWatchers_)) {
        watcher->surveyChanged();
    }
}

const SurveyResult& TunerDialog::lastSurvey() {
    if (!lastSurvey_) {
        lastSurvey_ = surveyRecord_ ? surveyRecord_->last() : SurveyResult{};
    }
    return *lastSurvey_;
}

void TunerDialog::addSurveyWatcher(SurveyWatcher& watcher) {
    surveyWatchers_.push_back(&watcher);
}

void TunerDialog::removeSurveyWatcher(SurveyWatcher& watcher) {
    std::erase(surveyWatchers_, &watcher);
}
