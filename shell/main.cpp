#include <cstdio>

#include "card/port_backends.h"
#include "shell/profile_store.h"
#include "shell/startup.h"
#include "ui/qt/qt_window_system.h"

int main(int argc, char** argv) {
    std::unique_ptr<PortDriver> driver = choosePortDriver(PortEnvironment::fromProcess());
    ProfileStore profile = ProfileStore::forUser();
    QtWindowSystem windows(argc, argv);
    return runTuner(argc, windows, profile, *driver, stdout);
}
