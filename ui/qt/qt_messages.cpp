#include "ui/qt/qt_messages.h"

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

#include "shell/startup.h"

namespace {

QtMessageHandler previousHandler = nullptr;
bool starting = true;

void route(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg && starting) {
        std::fputs(NO_QUEUE_LINE, stdout);
        std::fflush(stdout);
        std::_Exit(2);
    }
    if (type == QtFatalMsg || diagnosticsWanted()) {
        previousHandler(type, context, message);
    }
}

}  // namespace

bool diagnosticsWanted() {
    const char* own = std::getenv("KXTUNE_DIAGNOSTICS");
    return (own && *own) || std::getenv("QT_LOGGING_RULES");
}

void routeQtMessages() {
    previousHandler = qInstallMessageHandler(route);
}

void startupDone() {
    starting = false;
}
