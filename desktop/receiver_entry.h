#pragma once

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>

// One receiver of the window's receiver menu as org.kxtune.Tuner1 lists it: (ssb) of the
// choice that KXTUNE_CARD would name it by, its label, and whether it is the one in use.
struct ReceiverEntry {
    QString choice;
    QString label;
    bool current = false;
};
Q_DECLARE_METATYPE(ReceiverEntry)

inline QDBusArgument& operator<<(QDBusArgument& argument, const ReceiverEntry& entry) {
    argument.beginStructure();
    argument << entry.choice << entry.label << entry.current;
    argument.endStructure();
    return argument;
}

inline const QDBusArgument& operator>>(const QDBusArgument& argument, ReceiverEntry& entry) {
    argument.beginStructure();
    argument >> entry.choice >> entry.label >> entry.current;
    argument.endStructure();
    return argument;
}
