#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>

// One station a band survey found, as org.kxtune.Tuner1 lists it: (usisdsb) of its frequency
// in kHz, its RDS name, its RDS programme type (-1 for none) and that type's name, its signal
// in the receiver's unit with the unit (empty where none was measured), and stereo.
struct SurveyedEntry {
    uint kHz = 0;
    QString name;
    int programmeType = -1;
    QString programmeTypeName;
    double signal = 0;
    QString unit;
    bool stereo = false;
};
Q_DECLARE_METATYPE(SurveyedEntry)

inline QDBusArgument& operator<<(QDBusArgument& argument, const SurveyedEntry& entry) {
    argument.beginStructure();
    argument << entry.kHz << entry.name << entry.programmeType << entry.programmeTypeName
             << entry.signal << entry.unit << entry.stereo;
    argument.endStructure();
    return argument;
}

inline const QDBusArgument& operator>>(const QDBusArgument& argument, SurveyedEntry& entry) {
    argument.beginStructure();
    argument >> entry.kHz >> entry.name >> entry.programmeType >> entry.programmeTypeName >>
        entry.signal >> entry.unit >> entry.stereo;
    argument.endStructure();
    return argument;
}
