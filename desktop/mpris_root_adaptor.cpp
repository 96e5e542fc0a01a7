#include "desktop/mpris_root_adaptor.h"

#include <QWidget>

#include "desktop/bus_object.h"
#include "desktop/tuner_bus.h"

MprisRootAdaptor::MprisRootAdaptor(BusObject& object, TunerBus& bus)
    : QDBusAbstractAdaptor(&object), bus_(bus) {}

void MprisRootAdaptor::Raise() {
    QWidget& window = bus_.window();
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.raise();
    window.activateWindow();
}

void MprisRootAdaptor::Quit() {
    bus_.window().close();
}
