/*
 * Holds D-Bus survey calls open until the window's survey ends, then answers them together. take()
 * queues a call and starts the survey, and surveyChanged() passes on progress or, once no survey
 * runs, lets answer() send the replies.
 */
#include "desktop/survey_calls.h"

#include <cmath>

#include "desktop/bus_names.h"
#include "desktop/tuner_bus.h"
#include "ui/qt/programme_types.h"
#include "ui/tuner_dialog.h"

namespace {

constexpr uint KHZ_PER_UNIT = 10;

}  // namespace

SurveyCalls::SurveyCalls(TunerBus& bus, std::function<void(double)> progressed)
    : bus_(bus), progressed_(std::move(progressed)) {
    bus_.dialog().addSurveyWatcher(*this);
}

SurveyCalls::~SurveyCalls() {
    bus_.dialog().removeSurveyWatcher(*this);
}

// A survey that could not start, or that ended at once, is answered at once.
void SurveyCalls::take(const QDBusMessage& call) {
    TunerDialog& tuner = bus_.dialog();
    // Queued before the start, so a surveyChanged() from within startSurvey() would already find
    // the call.
    calls_.append({call, tuner.surveysFinished()});
    tuner.startSurvey();
    if (!tuner.surveying()) {
        answer();
    }
}

void SurveyCalls::surveyChanged() {
    TunerDialog& tuner = bus_.dialog();
    if (!tuner.surveying()) {
        // No percentage equals -1, so the next survey's first progress is sent even if it is 0.
        percentSent_ = -1;
        answer();
        return;
    }
    // Rounded down to whole percents: 0.427 gives 42 and is sent as 0.42, and 0.429 after it sends
    // nothing.
    int percent = static_cast<int>(std::floor(tuner.surveyUnderWay()->progress() * 100));
    if (percent != percentSent_) {
        percentSent_ = percent;
        progressed_(percent / 100.0);
    }
}

void SurveyCalls::answer() {
    TunerDialog& tuner = bus_.dialog();
    for (const auto& [call, finishedBefore] : std::exchange(calls_, {})) {
        // A call that came at count 3 gets the stations if the count has moved to 4, and the error
        // if it is still 3.
        if (tuner.surveysFinished() == finishedBefore) {
            bus_.connection().send(call.createErrorReply(
                QString::fromLatin1(ERROR_SURVEY_ENDED),
                QStringLiteral("the survey was ended before it was done")));
        } else {
            bus_.connection().send(
                call.createReply(QVariant::fromValue(surveyedEntries(tuner.lastSurvey()))));
        }
    }
}

QList<SurveyedEntry> surveyedEntries(const SurveyResult& result) {
    QList<SurveyedEntry> entries;
    for (const SurveyedStation& station : result.stations) {
        SurveyedEntry entry;
        entry.kHz = station.frequency * KHZ_PER_UNIT;
        entry.name = QString::fromStdString(station.name);
        entry.programmeType = station.programmeType;
        entry.programmeTypeName = programmeTypeName(station.programmeType);
        if (station.signal) {
            entry.signal = station.signal->value;
            entry.unit = QString::fromUtf8(station.signal->unit);
        }
        entry.stereo = station.stereo;
        entries.append(entry);
    }
    return entries;
}
