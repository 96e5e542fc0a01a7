#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariantList>

#include <cstdint>
#include <optional>

// The running kxtune, as kxtunectl reaches it on the session bus.
class TunerClient {
public:
    // The tuner with this process id, or with 0 the only one running. Without one, `problem`
    // says why and `code` is the exit code that goes with it.
    static std::optional<TunerClient> find(std::uint32_t pid, QString& problem, int& code);

    // A method of org.kxtune.Tuner1. A request made during a scan waits for the scan's end, so
    // the wait is long.
    QDBusMessage call(const QString& method, const QVariantList& arguments = {}) const;
    QDBusMessage properties() const;

    const QString& service() const { return service_; }
    QDBusConnection connection() const { return connection_; }

private:
    TunerClient(QDBusConnection connection, QString service)
        : connection_(std::move(connection)), service_(std::move(service)) {}

    QDBusConnection connection_;
    QString service_;
};
