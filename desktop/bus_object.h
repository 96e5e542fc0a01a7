#pragma once

#include <QDBusContext>
#include <QObject>

// An object on the bus whose adaptors can answer a call with an error: Qt gives the call's
// context to the adaptor's parent.
class BusObject final : public QObject, public QDBusContext {
    Q_OBJECT
};
