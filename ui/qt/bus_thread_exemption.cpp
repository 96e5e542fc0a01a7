/*
 * Under AddressSanitizer, opens the session bus with leak tracking disabled for that scope.
 */
#include "ui/qt/bus_thread_exemption.h"

#if defined(__SANITIZE_ADDRESS__)
#include <QDBusConnection>

#include <sanitizer/lsan_interface.h>

void exemptBusThreadFromLeakCheck() {
    __lsan::ScopedDisabler exempt;
    QDBusConnection::sessionBus();
}
#else
void exemptBusThreadFromLeakCheck() {}
#endif
