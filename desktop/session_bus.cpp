/*
 * Looks for a session bus without connecting: a non-empty address is enough, otherwise the socket
 * must exist.
 */
#include "desktop/session_bus.h"

#include <QFileInfo>
#include <QString>

bool sessionBusConfigured() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        return true;
    }
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists();
}
