// Runs code of its own where kxtune's runs: a timer's slot, a GLib main-loop callback, a D-Bus
// method call and a widget's key event, one after another. The one argument names the one that
// leaks a block ("none" leaks nothing): LeakSanitizer must report it, whatever the suppressions
// of library leaks say.

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>

namespace {

constexpr char SERVICE[] = "org.kxtune.PlantedLeaks";
constexpr char PATH[] = "/PlantedLeaks";
constexpr char INTERFACE[] = "org.kxtune.PlantedLeaks";

std::string_view leakingPlace;

// The only pointer to the block is overwritten, so nothing reaches it at exit.
void* volatile lastBlock = nullptr;

[[gnu::noinline]] void leakIfHere(std::string_view place) {
    if (place == leakingPlace) {
        lastBlock = std::malloc(64);
        lastBlock = nullptr;
    }
}

[[gnu::noinline]] void leakFromTimerSlot() { leakIfHere("timer"); }
[[gnu::noinline]] void leakFromBusMethod() { leakIfHere("bus"); }
[[gnu::noinline]] gboolean leakFromGlibCallback(gpointer next) {
    leakIfHere("glib");
    (*static_cast<std::function<void()>*>(next))();
    return G_SOURCE_REMOVE;
}
[[gnu::noinline]] void leakFromKeyPress() { leakIfHere("key"); }

class LeakingObject final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kxtune.PlantedLeaks")

public slots:
    void Leak() { leakFromBusMethod(); }
};

class LeakingWidget final : public QWidget {
protected:
    void keyPressEvent(QKeyEvent*) override {
        leakFromKeyPress();
        QApplication::quit();
    }
};

}  // namespace

int main(int argc, char** argv) {
    leakingPlace = argc == 2 ? argv[1] : "";
    if (leakingPlace != "timer" && leakingPlace != "glib" && leakingPlace != "bus" &&
        leakingPlace != "key" && leakingPlace != "none") {
        std::fputs("usage: planted_leaks timer|glib|bus|key|none\n", stderr);
        return 2;
    }
    QApplication application(argc, argv);
    QDBusConnection own = QDBusConnection::sessionBus();
    LeakingObject object;
    if (!own.registerObject(PATH, &object, QDBusConnection::ExportAllSlots) ||
        !own.registerService(SERVICE)) {
        std::fputs("planted_leaks: no session bus to be called over\n", stderr);
        return 1;
    }
    LeakingWidget widget;
    widget.setFocusPolicy(Qt::StrongFocus);
    widget.show();
    widget.setFocus();

    // The key goes in as the window system's own event, through the toolkit's key handling.
    auto pressAKey = [&widget] { QTest::keyClick(widget.windowHandle(), Qt::Key_A); };
    // The call comes over a connection of its own, through the bus daemon, as kxtunectl's does.
    QDBusConnection caller = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "caller");
    std::function<void()> callOverTheBus = [&] {
        auto* call = new QDBusPendingCallWatcher(
            caller.asyncCall(QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, "Leak")),
            &application);
        QObject::connect(call, &QDBusPendingCallWatcher::finished, &application, pressAKey);
    };
    // GLib calls back straight into code of ours, as it does where its main loop drives Qt's.
    // The bus call follows from that callback: an idle source left waiting could see the program
    // end before it ran.
    QTimer::singleShot(0, &application, [&] {
        leakFromTimerSlot();
        g_idle_add(leakFromGlibCallback, &callOverTheBus);
    });
    return application.exec();
}

#include "planted_leaks.moc"
