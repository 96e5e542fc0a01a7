#include "tools/kxtunectl/tuner_client.h"

#include <QDBusConnectionInterface>

#include "desktop/bus_names.h"
#include "desktop/session_bus.h"
#include "tools/kxtunectl/command_line.h"

namespace {

constexpr int CALL_TIMEOUT_MS = 5 * 60 * 1000;

}  // namespace

std::optional<TunerClient> TunerClient::find(std::uint32_t pid, QString& problem, int& code) {
    code = EXIT_NOT_RUNNING;
    if (!sessionBusConfigured()) {
        problem = QStringLiteral(
            "kxtune is not running: there is no session bus "
            "(DBUS_SESSION_BUS_ADDRESS is not set)");
        return std::nullopt;
    }
    QDBusConnection connection = QDBusConnection::sessionBus();
    if (!connection.isConnected()) {
        problem = QStringLiteral("kxtune is not running: no session bus to reach it on (%1)")
                      .arg(connection.lastError().message());
        return std::nullopt;
    }
    QDBusConnectionInterface* bus = connection.interface();
    const QString first = QString::fromLatin1(TUNER_SERVICE);
    const QString others = first + QString::fromLatin1(INSTANCE_SUFFIX);
    QStringList running;
    for (const QString& name : bus->registeredServiceNames().value()) {
        if (name == first || name.startsWith(others)) {
            running.append(name);
        }
    }
    if (pid != 0) {
        for (const QString& name : running) {
            if (bus->servicePid(name).value() == pid) {
                return TunerClient(connection, name);
            }
        }
        problem = QStringLiteral("no kxtune with process id %1 is running").arg(pid);
        return std::nullopt;
    }
    if (running.isEmpty()) {
        problem = QStringLiteral("kxtune is not running");
        return std::nullopt;
    }
    if (running.size() > 1) {
        QStringList pids;
        for (const QString& name : running) {
            pids.append(QString::number(bus->servicePid(name).value()));
        }
        code = EXIT_USAGE;
        problem = QStringLiteral("%1 kxtune are running (process ids %2): choose one with --pid")
                      .arg(running.size())
                      .arg(pids.join(QStringLiteral(", ")));
        return std::nullopt;
    }
    return TunerClient(connection, running.first());
}

QDBusMessage TunerClient::call(const QString& method, const QVariantList& arguments) const {
    QDBusMessage message = QDBusMessage::createMethodCall(
        service_, QString::fromLatin1(TUNER_PATH), QString::fromLatin1(TUNER_INTERFACE), method);
    message.setArguments(arguments);
    return connection_.call(message, QDBus::Block, CALL_TIMEOUT_MS);
}

QDBusMessage TunerClient::properties() const {
    QDBusMessage message = QDBusMessage::createMethodCall(
        service_, QString::fromLatin1(TUNER_PATH),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    message << QString::fromLatin1(TUNER_INTERFACE);
    return connection_.call(message, QDBus::Block, CALL_TIMEOUT_MS);
}
