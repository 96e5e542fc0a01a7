/*
 * Writes the changed properties of the tuner interface to standard output and ends the event loop
 * once that output fails.
 */
#include "tools/kxtunectl/change_printer.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <cstdio>

#include "desktop/bus_names.h"
#include "tools/kxtunectl/command_line.h"
#include "tools/kxtunectl/status_report.h"

void ChangePrinter::propertiesChanged(const QString& interface, const QVariantMap& changed,
                                      const QStringList&) {
    // Changes of other interfaces are passed over.
    if (interface != QLatin1String(TUNER_INTERFACE)) {
        return;
    }
    QByteArray text = json_ ? QJsonDocument(statusJson(changed)).toJson(QJsonDocument::Compact)
                            : statusLines(changed).join('\n').toUtf8();
    // In text mode, changes without status lines join to an empty text, and no blank line is
    // printed.
    if (!text.isEmpty()) {
        std::fputs(text.constData(), stdout);
        std::fputc('\n', stdout);
        // Nobody reads any more: the watch ends and says so.
        if (std::fflush(stdout) != 0) {
            QCoreApplication::exit(EXIT_OUTPUT_FAILED);
        }
    }
}
