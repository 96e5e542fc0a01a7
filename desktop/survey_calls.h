#pragma once

#include <QDBusMessage>
#include <QList>

#include <functional>
#include <utility>

#include "desktop/surveyed_entry.h"
#include "ui/survey_result.h"

class TunerBus;

// Survey calls on the bus. Each waits for the survey's end and is answered with the stations
// found, or with an error where the survey was ended before it was done; a call during a survey
// joins it. Meanwhile `progressed` hears how far it has come, a percent at a time.
class SurveyCalls final : public SurveyWatcher {
public:
    SurveyCalls(TunerBus& bus, std::function<void(double)> progressed);
    ~SurveyCalls() override;
    SurveyCalls(const SurveyCalls&) = delete;
    SurveyCalls& operator=(const SurveyCalls&) = delete;

    // Starts a survey, or joins the one under way.
    void take(const QDBusMessage& call);
    void surveyChanged() override;

private:
    void answer();

    TunerBus& bus_;
    std::function<void(double)> progressed_;
    // Each call with the count of surveys finished when it came.
    QList<std::pair<QDBusMessage, unsigned>> calls_;
    int percentSent_ = -1;
};

QList<SurveyedEntry> surveyedEntries(const SurveyResult& result);
