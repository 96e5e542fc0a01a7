/*
 * Turns a parsed command line into a conversation with a running kxtune over the session bus, and
 * the outcome into an exit code. main answers help and version itself; other requests go to
 * carryOut, which finds the tuner and passes it to the function for that kind of request. These
 * make a blocking call, hand an error reply to failedReply and print a good one, while watch stays
 * in the event loop. Results go to stdout and problems to stderr, and written settles the exit
 * code last, because print does not look at write errors.
 */
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusServiceWatcher>
#include <QJsonDocument>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "desktop/bus_names.h"
#include "desktop/receiver_entry.h"
#include "desktop/surveyed_entry.h"
#include "receiver/quoted_text.h"
#include "tools/kxtunectl/change_printer.h"
#include "tools/kxtunectl/command_line.h"
#include "tools/kxtunectl/status_report.h"
#include "tools/kxtunectl/survey_report.h"
#include "tools/kxtunectl/tuner_client.h"

namespace {

// What the peer says, quoted when it is long or holds anything but plain characters, so that
// no reply can fill or steer the terminal.
QString plain(const QString& text) {
    std::string bytes = text.toStdString();
    // The limit counts UTF-8 bytes, not characters, so a text in a non-Latin script reaches it
    // sooner.
    bool plainEnough = bytes.size() <= QUOTE_LIMIT * 4 && firstUnusualCharacter(bytes).empty();
    return plainEnough ? text : QString::fromStdString(quoted(bytes));
}

int fail(int code, const QString& text) {
    std::fprintf(stderr, "kxtunectl: %s\n", text.toLocal8Bit().constData());
    return code;
}

// A failed write goes unnoticed here; it leaves stdout's error mark set, which written looks at
// before the program ends.
void print(const QByteArray& text) {
    std::fputs(text.constData(), stdout);
    std::fputc('\n', stdout);
}

// A reply that is an error: the tuner gone meanwhile or silent, or a refusal with kxtune's
// reason.
int failedReply(const TunerClient& tuner, const QDBusMessage& reply) {
    const QString name = reply.errorName();
    if (name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        name == QLatin1String("org.freedesktop.DBus.Error.Timeout")) {
        // The timeout is divided as a double, so 5000 ms reads as 5 s and 1500 ms as 1.5 s.
        return fail(EXIT_NOT_ANSWERING,
                    QStringLiteral("kxtune (process id %1) does not answer within %2 s; it may "
                                   "still do what was asked once it does (--timeout waits longer)")
                        .arg(tuner.pid())
                        .arg(tuner.timeoutMs() / 1000.0));
    }
    // The tuner was there when TunerClient::find looked, so a missing name or a lost connection is
    // taken to mean that it went away in between.
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
        name == QLatin1String("org.freedesktop.DBus.Error.Disconnected")) {
        return fail(EXIT_NOT_RUNNING, QStringLiteral("kxtune is not running any more"));
    }
    if (name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) {
        return fail(
            EXIT_REFUSED,
            QStringLiteral("this kxtune cannot do that (%1)").arg(plain(reply.errorMessage())));
    }
    return fail(EXIT_REFUSED, plain(reply.errorMessage()));
}

// The type held in the variant decides the D-Bus signature of the call, so it must match what the
// method takes: a string goes as s, an unsigned number as u, a bool as b.
QVariantList argumentsOf(const Request& request) {
    return std::visit(
        [](const auto& argument) -> QVariantList {
            using Argument = std::decay_t<decltype(argument)>;
            if constexpr (std::is_same_v<Argument, std::monostate>) {
                return {};
            } else if constexpr (std::is_same_v<Argument, std::string>) {
                return {QString::fromStdString(argument)};
            } else if constexpr (std::is_same_v<Argument, std::uint32_t>) {
                return {static_cast<uint>(argument)};
            } else if constexpr (std::is_same_v<Argument, TimerArguments>) {
                return {QString::fromStdString(argument.at), static_cast<uint>(argument.seconds),
                        static_cast<uint>(argument.frequencyKhz),
                        static_cast<uint>(argument.preset)};
            } else {
                return {argument};
            }
        },
        request.argument);
}

int callMethod(const TunerClient& tuner, const Request& request) {
    QDBusMessage reply = tuner.call(QString::fromStdString(request.method), argumentsOf(request));
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return failedReply(tuner, reply);
    }
    // What the tuner says it did, where it says anything: a file, a timer.
    if (QString said = reply.arguments().value(0).toString(); !said.isEmpty()) {
        // A reply without arguments gives an invalid QVariant above, whose text is empty, so
        // success is then silent.
        print(plain(said).toUtf8());
    }
    return 0;
}

// One line each: a mark on the one in use, the choice to name it by, its label.
int receivers(const TunerClient& tuner) {
    QDBusMessage reply = tuner.call(QStringLiteral("Receivers"));
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return failedReply(tuner, reply);
    }
    // The array arrives marshalled and is unpacked here; a reply without arguments gives an empty
    // list, and nothing is printed.
    const auto entries = qdbus_cast<QList<ReceiverEntry>>(reply.arguments().value(0));
    for (const ReceiverEntry& entry : entries) {
        // Choice and label go into one arg call, which fills both places at once: a choice that
        // holds %3 is printed as it is and does not swallow the label.
        print(QStringLiteral("%1 %2\t%3")
                  .arg(entry.current ? QChar('*') : QChar(' '))
                  .arg(entry.choice, entry.label)
                  .toUtf8());
    }
    return 0;
}

// One property as the command that sets it takes it: 50 or 75, on or off.
int setting(const TunerClient& tuner, const Request& request) {
    // Reads all properties and picks one by name, so a setting this kxtune lacks shows up as a
    // missing key and not as a bus error.
    QDBusMessage reply = tuner.properties();
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return failedReply(tuner, reply);
    }
    QVariant value = qdbus_cast<QVariantMap>(reply.arguments().value(0))
                         .value(QString::fromStdString(request.method));
    if (!value.isValid()) {
        return fail(EXIT_REFUSED, QStringLiteral("this kxtune has no such setting"));
    }
    print(value.typeId() == QMetaType::Bool ? QByteArray(value.toBool() ? "on" : "off")
                                            : value.toString().toUtf8());
    return 0;
}

// Printed once the survey has ended; nothing is printed of one that was ended early.
int survey(const TunerClient& tuner, const Request& request) {
    QDBusMessage reply = tuner.call(QStringLiteral("Survey"));
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return failedReply(tuner, reply);
    }
    const auto entries = qdbus_cast<QList<SurveyedEntry>>(reply.arguments().value(0));
    // A survey without stations prints [] as JSON, so a script still gets a document to parse, but
    // no line at all as text.
    if (request.json) {
        print(QJsonDocument(surveyJson(entries)).toJson(QJsonDocument::Compact));
    } else if (!entries.isEmpty()) {
        print(surveyLines(entries).join('\n').toUtf8());
    }
    return 0;
}

int status(const TunerClient& tuner, const Request& request) {
    QDBusMessage reply = tuner.properties();
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return failedReply(tuner, reply);
    }
    QVariantMap properties = qdbus_cast<QVariantMap>(reply.arguments().value(0));
    print(request.json ? QJsonDocument(statusJson(properties)).toJson(QJsonDocument::Compact)
                       : statusLines(properties).join('\n').toUtf8());
    return 0;
}

// Runs until interrupted, or until the tuner ends.
int watch(QCoreApplication& application, const TunerClient& tuner, const Request& request) {
    ChangePrinter printer(request.json);
    QDBusConnection connection = tuner.connection();
    if (!connection.connect(tuner.service(), QString::fromLatin1(TUNER_PATH),
                            QStringLiteral("org.freedesktop.DBus.Properties"),
                            QStringLiteral("PropertiesChanged"), &printer,
                            SLOT(propertiesChanged(QString, QVariantMap, QStringList)))) {
        return fail(EXIT_NOT_RUNNING, connection.lastError().message());
    }
    // Set up before the check below: in the other order a tuner ending between the two would go
    // unseen, and watch would wait for signals that no longer come.
    QDBusServiceWatcher ending(tuner.service(), connection,
                               QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(&ending, &QDBusServiceWatcher::serviceUnregistered, &application,
                     [&application] { application.exit(EXIT_NOT_RUNNING); });
    // The tuner may have ended before the watch began.
    if (!connection.interface()->isServiceRegistered(tuner.service()).value()) {
        return fail(EXIT_NOT_RUNNING, QStringLiteral("kxtune is not running any more"));
    }
    int code = application.exec();
    // The lambda above ends the loop with EXIT_NOT_RUNNING, so that code gets a message of its
    // own; any other passes through.
    return code == EXIT_NOT_RUNNING ? fail(code, QStringLiteral("kxtune has ended")) : code;
}

// Output that did not reach its file (a full disk, a closed pipe) is a failure, not a success.
int written(int code) {
    // stdout is buffered, so a full disk may show up only at this flush, while ferror remembers a
    // write that failed earlier. Either one replaces the code passed in, even that of another
    // failure.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        // Copied at once, since building the message may change errno.
        int error = errno;
        return fail(EXIT_OUTPUT_FAILED, QStringLiteral("cannot write the output: %1")
                                            .arg(QString::fromLocal8Bit(std::strerror(error))));
    }
    return code;
}

int carryOut(QCoreApplication& application, const Request& request) {
    QString problem;
    int code = 0;
    std::optional<TunerClient> tuner =
        TunerClient::find(request.pid, request.timeoutMs, problem, code);
    // find fills in problem and code for this case; once a tuner is found, neither is of use.
    if (!tuner) {
        return fail(code, problem);
    }
    switch (request.kind) {
        case Request::Kind::Status:
            return status(*tuner, request);
        case Request::Kind::Watch:
            return watch(application, *tuner, request);
        case Request::Kind::Receivers:
            return receivers(*tuner);
        case Request::Kind::Setting:
            return setting(*tuner, request);
        case Request::Kind::Survey:
            return survey(*tuner, request);
        // Call lands here; main has already answered Help and Version.
        default:
            return callMethod(*tuner, request);
    }
}

}  // namespace

int main(int argc, char** argv) {
    qDBusRegisterMetaType<ReceiverEntry>();
    qDBusRegisterMetaType<QList<ReceiverEntry>>();
    qDBusRegisterMetaType<SurveyedEntry>();
    qDBusRegisterMetaType<QList<SurveyedEntry>>();
    ParsedCommandLine parsed = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    // Nothing has been asked of the bus yet, so a wrong command line fails the same way whether or
    // not kxtune runs.
    if (!parsed.problem.empty()) {
        std::fprintf(stderr, "kxtunectl: %s\nTry 'kxtunectl --help'.\n", parsed.problem.c_str());
        return EXIT_USAGE;
    }
    const Request& request = parsed.request;
    // Help and version are answered before the application object and the bus come in, so they
    // work with no session bus and no kxtune.
    if (request.kind == Request::Kind::Help) {
        std::fputs(USAGE, stdout);
        return written(0);
    }
    if (request.kind == Request::Kind::Version) {
        std::puts("kxtunectl " KXTUNE_VERSION);
        return written(0);
    }
    // Qt's D-Bus classes and the event loop in watch need an application object, so it exists
    // before carryOut starts.
    QCoreApplication application(argc, argv);
    return written(carryOut(application, request));
}
