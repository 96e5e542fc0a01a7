/*
 * Answers the desktop's questions about the player and carries its raise and quit requests to the
 * tuner's window, which each call fetches afresh from the TunerBus.
 */
#include "desktop/mpris_root_adaptor.h"

#include <QWidget>

#include <unistd.h>

#include "desktop/bus_object.h"
#include "desktop/tuner_bus.h"
#include "ui/tuner_dialog.h"

MprisRootAdaptor::MprisRootAdaptor(BusObject& object, TunerBus& bus)
    : QDBusAbstractAdaptor(&object), bus_(bus) {}

QString MprisRootAdaptor::identity() const {
    QString name = QStringLiteral("kxtune - ") +
                   QString::fromStdString(bus_.dialog().receiver().displayName());
    return bus_.holdsFirstNames() ? name : name + QStringLiteral(" (%1)").arg(getpid());
}

void MprisRootAdaptor::Raise() {
    QWidget& window = bus_.window();
    // Clears the minimized bit alone, so a window that was maximized comes back maximized.
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.raise();
    window.activateWindow();
}

void MprisRootAdaptor::Quit() {
    bus_.window().close();
}
