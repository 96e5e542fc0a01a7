/*
 * Finds a running kxtune on the session bus and sends it blocking calls. find lists the bus names
 * that belong to tuners, reduces them to one per process and settles on the one asked for or the
 * sole one; the resulting TunerClient keeps the connection, name and timeout that call and
 * properties use. Both hand back the reply as it came, errors included, so callers check its type
 * first.
 */
#include "tools/kxtunectl/tuner_client.h"

#include <QDBusConnectionInterface>

#include <map>

#include "desktop/bus_names.h"
#include "desktop/session_bus.h"
#include "tools/kxtunectl/command_line.h"

namespace {

// Each running tuner once, by its connection, under the name it is best reached by: a tuner
// that has just taken over org.kxtune.Tuner may still hold its own instance name as well.
std::map<QString, QString> runningTuners(QDBusConnectionInterface& bus) {
    const QString first = QString::fromLatin1(TUNER_SERVICE);
    const QString others = first + QString::fromLatin1(INSTANCE_SUFFIX);
    std::map<QString, QString> byOwner;
    for (const QString& name : bus.registeredServiceNames().value()) {
        if (name != first && !name.startsWith(others)) {
            continue;
        }
        QString owner = bus.serviceOwner(name).value();
        // The main name replaces an instance name found earlier, and an instance name does not
        // replace it, so the order of the list does not matter. The owner is empty when a name was
        // given up after it was listed.
        if (!owner.isEmpty() && (name == first || !byOwner.count(owner))) {
            byOwner[owner] = name;
        }
    }
    return byOwner;
}

}  // namespace

std::optional<TunerClient> TunerClient::find(std::uint32_t pid, int timeoutMs, QString& problem,
                                             int& code) {
    // This value stays in place when a tuner is found too, so code counts only when nothing is
    // returned.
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
    std::map<std::uint32_t, QString> running;
    for (const auto& [owner, name] : runningTuners(*bus)) {
        // Keying by process id merges several connections of one process and puts the ids in the
        // message below in ascending order.
        running[bus->servicePid(owner).value()] = name;
    }
    if (pid != 0) {
        if (auto tuner = running.find(pid); tuner != running.end()) {
            return TunerClient(connection, tuner->second, pid, timeoutMs);
        }
        problem = QStringLiteral("no kxtune with process id %1 is running").arg(pid);
        return std::nullopt;
    }
    if (running.empty()) {
        problem = QStringLiteral("kxtune is not running");
        return std::nullopt;
    }
    if (running.size() > 1) {
        QStringList pids;
        for (const auto& tuner : running) {
            pids.append(QString::number(tuner.first));
        }
        // Several tuners and no --pid is a matter of the command line, so the exit code changes.
        code = EXIT_USAGE;
        problem = QStringLiteral("%1 kxtune are running (process ids %2): choose one with --pid")
                      .arg(running.size())
                      .arg(pids.join(QStringLiteral(", ")));
        return std::nullopt;
    }
    const auto& [onlyPid, name] = *running.begin();
    return TunerClient(connection, name, onlyPid, timeoutMs);
}

QDBusMessage TunerClient::call(const QString& method, const QVariantList& arguments) const {
    QDBusMessage message = QDBusMessage::createMethodCall(
        service_, QString::fromLatin1(TUNER_PATH), QString::fromLatin1(TUNER_INTERFACE), method);
    message.setArguments(arguments);
    // Block holds this thread without running the event loop; when the timeout passes, the reply
    // is an error message, not an exception.
    return connection_.call(message, QDBus::Block, timeoutMs_);
}

QDBusMessage TunerClient::properties() const {
    QDBusMessage message = QDBusMessage::createMethodCall(
        service_, QString::fromLatin1(TUNER_PATH),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    message << QString::fromLatin1(TUNER_INTERFACE);
    return connection_.call(message, QDBus::Block, timeoutMs_);
}
