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
    // says why and `code` is the exit code that goes with it. Each call waits `timeoutMs` for
    // the answer; a request made during a scan is answered after the scan.
    static std::optional<TunerClient> find(std::uint32_t pid, int timeoutMs, QString& problem,
                                           int& code);

    // A method of org.kxtune.Tuner1, asked once: an unanswered call is never sent again, since
    // kxtune may still carry it out.
    QDBusMessage call(const QString& method, const QVariantList& arguments = {}) const;
    QDBusMessage properties() const;

    const QString& service() const { return service_; }
    QDBusConnection connection() const { return connection_; }
    std::uint32_t pid() const { return pid_; }
    int timeoutMs() const { return timeoutMs_; }

private:
    TunerClient(QDBusConnection connection, QString service, std::uint32_t pid, int timeoutMs)
        : connection_(std::move(connection)),
          service_(std::move(service)),
          pid_(pid),
          timeoutMs_(timeoutMs) {}

    QDBusConnection connection_;
    QString service_;
    std::uint32_t pid_;
    int timeoutMs_;
};
