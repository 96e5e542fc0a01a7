/*
 * Filters Qt's messages through one handler, whose treatment of a fatal message depends on whether
 * start-up is over.
 */
#include "ui/qt/qt_messages.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

#include "shell/startup.h"

namespace {

QtMessageHandler previousHandler = nullptr;
bool starting = true;

void route(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg && starting) {
        // The described line first, then Qt's reason: without it nobody can tell why.
        std::fputs(NO_QUEUE_LINE, stdout);
        std::fflush(stdout);
        std::fprintf(stderr, "kxtune: %s\n", qPrintable(message));
        std::fflush(stderr);
        // _Exit runs no exit hooks and flushes no streams, hence the explicit flushes above.
        std::_Exit(2);
    }
    if (type == QtFatalMsg || diagnosticsWanted()) {
        previousHandler(type, context, message);
    }
}

}  // namespace

bool diagnosticsWanted() {
    const char* own = std::getenv("KXTUNE_DIAGNOSTICS");
    // An empty KXTUNE_DIAGNOSTICS counts as unset, but an empty QT_LOGGING_RULES counts as set.
    return (own && *own) || std::getenv("QT_LOGGING_RULES");
}

// Call this once: a second call would store route() as its own previous handler, and it would
// recurse without end.
void routeQtMessages() {
    previousHandler = qInstallMessageHandler(route);
}

void startupDone() {
    starting = false;
}
