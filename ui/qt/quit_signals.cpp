/*
 * Carries a termination signal over to Qt's event loop: a notifier watches the descriptor from
 * catchTerminationSignals, empties it and calls the callback there.
 */
#include "ui/qt/quit_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <unistd.h>

#include "shell/termination_signals.h"

void quitOnTerminationSignals(std::function<void()> quit) {
    int wakeUp = catchTerminationSignals();
    if (wakeUp < 0) {
        return;
    }
    auto* notifier =
        new QSocketNotifier(wakeUp, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [wakeUp, quit = std::move(quit)] {
                         char bytes[16];
                         // Needs a non-blocking descriptor: on a blocking one the read after the
                         // last byte would hang the event loop.
                         while (::read(wakeUp, bytes, sizeof bytes) > 0) {
                         }
                         quit();
                     });
}
