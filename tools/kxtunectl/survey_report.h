#pragma once

#include <QJsonArray>
#include <QList>
#include <QStringList>

#include "desktop/surveyed_entry.h"

// The stations a survey found, as `kxtunectl survey` prints them: one line each (frequency,
// stereo or mono, signal, name, programme type, separated by tabs), or a JSON array of objects
// with frequency, frequency_khz, name, programme_type, signal, unit and stereo; a name, type or
// signal that was not received is null.
QStringList surveyLines(const QList<SurveyedEntry>& entries);
QJsonArray surveyJson(const QList<SurveyedEntry>& entries);
