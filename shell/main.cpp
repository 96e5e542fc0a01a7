#include <cstdio>

#include "card/hardware_port.h"
#include "card/port_backends.h"
#include "shell/profile_store.h"
#include "shell/startup.h"
#include "ui/qt/qt_window_system.h"

int main(int argc, char** argv) {
    // The card's port is taken and the right to take ports given up before any code runs that
    // the environment can steer, such as the toolkit's plugins. Whatever the backend, nothing
    // privileged happens after these two lines.
    std::unique_ptr<PortDriver> driver =
        choosePortDriver(PortEnvironment::fromProcess(), cardBasePortFor(argc));
    linuxPortSystemCalls().dropRawIoCapability();

    ProfileStore profile = ProfileStore::forUser();
    QtWindowSystem windows(argc > 0 ? argv[0] : nullptr);
    return runTuner(argc, windows, profile, *driver, stdout);
}
