#include <QLocale>

#include <cstdio>

#include "card/hardware_port.h"
#include "card/port_backends.h"
#include "desktop/tuner_bus.h"
#include "shell/profile_store.h"
#include "shell/receiver_modules.h"
#include "shell/startup.h"
#include "ui/qt/qt_window_system.h"

namespace {

// Neither a display nor a queue failure: the run never reached the window system.
constexpr int PORT_RIGHTS_KEPT_EXIT_CODE = 3;

}  // namespace

int main(int argc, char** argv) {
    // The card's port is taken and the right to take ports given up before any code runs that
    // the environment can steer, such as the toolkit's plugins. Whatever the backend, nothing
    // privileged happens after this; a process that cannot give the right up goes no further.
    PortEnvironment environment = PortEnvironment::fromProcess();
    std::unique_ptr<PortDriver> driver = choosePortDriver(environment, cardBasePortFor(argc));
    if (std::string problem = dropPortRights(); !problem.empty()) {
        std::fprintf(stderr, "kxtune: %s\n", problem.c_str());
        return PORT_RIGHTS_KEPT_EXIT_CODE;
    }

    ProfileStore profile = ProfileStore::forUser();
    QtWindowSystem windows(argc > 0 ? argv[0] : nullptr);
    windows.startOnceShown(startTunerBus);
    // The receivers beyond the card come in libraries of their own, loaded when first used, so
    // that the window on the card loads none of their sound, SDR or V4L2 libraries.
    std::string territory = QLocale::territoryToCode(QLocale().territory()).toStdString();
    return runTuner(argc, windows, profile, *driver, stdout,
                    {environment, loadReceiverModule, territory});
}
