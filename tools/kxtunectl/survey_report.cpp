/*
 * Formats the stations of a survey, in the order given, as tab-separated lines or as a JSON array.
 * The text form shows a missing signal as a dash and a missing name as an empty field, and passes
 * names through printable; the JSON form uses null for what is missing and keeps names as
 * received.
 */
#include "tools/kxtunectl/survey_report.h"

#include <QJsonObject>

#include <algorithm>

#include "receiver/quoted_text.h"
#include "ui/frequency_text.h"

namespace {

constexpr uint KHZ_PER_UNIT = 10;

QString megahertz(uint kHz) {
    char text[FORMATTED_FREQUENCY_SIZE];
    formatFrequencyText(text, kHz / KHZ_PER_UNIT);
    return QString::fromLatin1(text);
}

// A station's name is the station's to choose: it reaches the terminal quoted wherever it holds
// a character that could steer it; letters of any script show as themselves.
QString printable(const QString& text) {
    // Tab and line feed are control characters as well, so a name holding one is quoted.
    // Characters outside the basic plane come as surrogates and are quoted too.
    bool steers = std::any_of(text.begin(), text.end(), [](QChar c) {
        return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
               c.isSurrogate() || c == QChar::ReplacementCharacter;
    });
    return steers ? QString::fromStdString(quoted(text.toStdString())) : text;
}

QJsonValue orNull(const QString& text) {
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

}  // namespace

QStringList surveyLines(const QList<SurveyedEntry>& entries) {
    QStringList lines;
    for (const SurveyedEntry& entry : entries) {
        // An empty unit marks a signal that was not received, so the number beside it is not
        // shown; 31.5 with unit dB reads 31.5 dB.
        QString signal = entry.unit.isEmpty()
                             ? QStringLiteral("-")
                             : QStringLiteral("%1 %2").arg(entry.signal, 0, 'f', 1).arg(entry.unit);
        lines.append(QStringList{megahertz(entry.kHz) + QStringLiteral(" MHz"),
                                 entry.stereo ? QStringLiteral("stereo") : QStringLiteral("mono"),
                                 signal, printable(entry.name),
                                 printable(entry.programmeTypeName)}
                         .join('\t'));
    }
    return lines;
}

QJsonArray surveyJson(const QList<SurveyedEntry>& entries) {
    QJsonArray stations;
    for (const SurveyedEntry& entry : entries) {
        QJsonObject station;
        station["frequency"] = megahertz(entry.kHz);
        station["frequency_khz"] = static_cast<qint64>(entry.kHz);
        station["name"] = orNull(entry.name);
        station["programme_type"] = orNull(entry.programmeTypeName);
        // Null and not 0, which would read as a measured level.
        station["signal"] = entry.unit.isEmpty() ? QJsonValue() : QJsonValue(entry.signal);
        station["unit"] = orNull(entry.unit);
        station["stereo"] = entry.stereo;
        stations.append(station);
    }
    return stations;
}
