/*
 * Turns a map of tuner properties into text lines or a JSON object. Both public functions walk
 * ORDER, let unmeasured decide whether a signal or stereo value may be shown, and hand each
 * remaining property found in the map to lineFor or addJson. Those two pick the format by property
 * name, so a new property needs an entry in ORDER and a branch in both.
 */
#include "tools/kxtunectl/status_report.h"

#include <QDBusArgument>
#include <QJsonArray>

#include "ui/frequency_text.h"

namespace {

// formatFrequencyText counts in steps of 10 kHz, while the Frequency and Presets properties are in
// kHz.
constexpr uint KHZ_PER_UNIT = 10;

// The property names in the order they are printed.
const char* const ORDER[] = {"Receiver", "Frequency", "StationName", "Signal",
                             "Stereo",   "Volume",    "Muted",       "Presets",
                             "SetMode",  "Scanning",  "Paused",      "BehindLive"};

// Signal and stereo mean nothing until they were measured at the frequency tuned now.
bool unmeasured(const QString& name, const QVariantMap& properties) {
    // A map without Measured counts as measured, so a change that carries Signal alone is still
    // printed.
    return (name == "Signal" || name == "Stereo") && !properties.value("Measured", true).toBool();
}

// 98500 kHz becomes 9850 units and reads 98.50; the division drops anything below 10 kHz.
QString megahertz(uint kHz) {
    char text[FORMATTED_FREQUENCY_SIZE];
    formatFrequencyText(text, kHz / KHZ_PER_UNIT);
    return QString::fromLatin1(text);
}

// Arrays other than strings and bytes arrive still marshalled.
QList<uint> presetsOf(const QVariant& value) {
    if (value.canConvert<QDBusArgument>()) {
        return qdbus_cast<QList<uint>>(value.value<QDBusArgument>());
    }
    return value.value<QList<uint>>();
}

constexpr double MICROSECONDS_PER_SECOND = 1e6;

// The property counts microseconds: 2500000 becomes 2.5, which lineFor prints with one decimal and
// addJson keeps as a number.
double secondsBehindLive(const QVariant& value) {
    return static_cast<double>(value.toLongLong()) / MICROSECONDS_PER_SECOND;
}

QString yesNo(const QVariant& value) {
    return value.toBool() ? QStringLiteral("yes") : QStringLiteral("no");
}

QString lineFor(const QString& name, const QVariant& value) {
    if (name == "Receiver") {
        return QStringLiteral("receiver: ") + value.toString();
    }
    if (name == "Frequency") {
        return QStringLiteral("frequency: %1 MHz").arg(megahertz(value.toUInt()));
    }
    if (name == "StationName") {
        QString station = value.toString();
        return QStringLiteral("station: ") + (station.isEmpty() ? QStringLiteral("-") : station);
    }
    if (name == "Signal" || name == "Stereo" || name == "Muted" || name == "Scanning" ||
        name == "Paused") {
        return name.toLower() + QStringLiteral(": ") + yesNo(value);
    }
    if (name == "BehindLive") {
        return QStringLiteral("behind live: %1 s").arg(secondsBehindLive(value), 0, 'f', 1);
    }
    if (name == "Volume") {
        return QStringLiteral("volume: %1").arg(value.toUInt());
    }
    if (name == "Presets") {
        QStringList filled;
        QList<uint> presets = presetsOf(value);
        for (qsizetype i = 0; i < presets.size(); ++i) {
            // An empty preset holds 0 and is left out, but the others keep their own numbers:
            // 98500, 0, 101200 gives 1=98.50 3=101.20.
            if (presets[i] != 0) {
                filled.append(QStringLiteral("%1=%2").arg(i + 1).arg(megahertz(presets[i])));
            }
        }
        return QStringLiteral("presets: ") +
               (filled.isEmpty() ? QStringLiteral("none") : filled.join(' '));
    }
    if (name == "SetMode") {
        return QStringLiteral("set mode: ") +
               (value.toBool() ? QStringLiteral("on") : QStringLiteral("off"));
    }
    return {};
}

void addJson(QJsonObject& json, const QString& name, const QVariant& value) {
    if (name == "Receiver") {
        json["receiver"] = value.toString();
    } else if (name == "Frequency") {
        json["frequency"] = megahertz(value.toUInt());
        // The cast picks one QJsonValue constructor; a plain uint would be ambiguous among the
        // number types it takes.
        json["frequency_khz"] = static_cast<qint64>(value.toUInt());
    } else if (name == "StationName") {
        json["station"] = value.toString();
    } else if (name == "Signal" || name == "Stereo" || name == "Muted" || name == "Scanning" ||
               name == "Paused") {
        json[name.toLower()] = value.toBool();
    } else if (name == "BehindLive") {
        json["behind_live_seconds"] = secondsBehindLive(value);
    } else if (name == "Volume") {
        json["volume"] = static_cast<qint64>(value.toUInt());
    } else if (name == "Presets") {
        // Empty presets stay in as 0, so the place in the array still tells the preset's number.
        QJsonArray kHz;
        for (uint preset : presetsOf(value)) {
            kHz.append(static_cast<qint64>(preset));
        }
        json["presets_khz"] = kHz;
    } else if (name == "SetMode") {
        json["set_mode"] = value.toBool();
    }
}

}  // namespace

QStringList statusLines(const QVariantMap& properties) {
    QStringList lines;
    for (const char* name : ORDER) {
        // Tested before contains: with Measured false, both lines appear even if the map holds
        // neither Signal nor Stereo.
        if (unmeasured(name, properties)) {
            lines.append(QString::fromLatin1(name).toLower() + QStringLiteral(": not measured yet"));
        } else if (properties.contains(name)) {
            lines.append(lineFor(name, properties[name]));
        }
    }
    return lines;
}

QJsonObject statusJson(const QVariantMap& properties) {
    QJsonObject json;
    for (const char* name : ORDER) {
        if (unmeasured(name, properties)) {
            // This is the same lower-case key that addJson uses, so a reader finds signal as true,
            // false or null.
            json[QString::fromLatin1(name).toLower()] = QJsonValue::Null;
        } else if (properties.contains(name)) {
            addJson(json, name, properties[name]);
        }
    }
    return json;
}
