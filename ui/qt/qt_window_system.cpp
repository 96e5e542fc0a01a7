#include "ui/qt/qt_window_system.h"

#include <QEvent>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "shell/termination_signals.h"
#include "ui/qt/bus_thread_exemption.h"
#include "ui/qt/display_probe.h"
#include "ui/qt/qt_messages.h"
#include "ui/qt/quit_signals.h"
#include "ui/qt/tuner_window.h"
#include "ui/tuner_dialog.h"

namespace {

// The window system whose event queue exists, for the exit hook below.
QtWindowSystem* runningSystem = nullptr;

// Qt's platform plugins end the process with exit(1) from inside the event loop when the
// display connection breaks. The run is still on the stack, so it can be finished from here.
void finishOnExit() {
    if (runningSystem) {
        runningSystem->finishAfterDisplayLoss();
    }
}

// Calls `then` from the event loop after the window's first paint, which comes only once the
// window is on screen.
class FirstPaintWatch final : public QObject {
public:
    FirstPaintWatch(QWidget& window, std::function<void()> then) : then_(std::move(then)) {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && then_) {
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(this, std::exchange(then_, {}), Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void()> then_;
};

}  // namespace

// The toolkit gets the program's name alone: the arguments only choose the card's port, and
// none of the toolkit's own options (-platform, -display, -reverse ...) may change the window.
QtWindowSystem::QtWindowSystem(const char* programName)
    : programName_(programName ? programName : "kxtune"), argv_{programName_.data(), nullptr} {}

QtWindowSystem::~QtWindowSystem() {
    if (runningSystem == this) {
        runningSystem = nullptr;
    }
}

bool QtWindowSystem::initialize() {
    return displayReachable();
}

bool QtWindowSystem::createMessageQueue() {
    routeQtMessages();
    application_.emplace(argc_, argv_);
    exemptBusThreadFromLeakCheck();
    startupDone();
    quitOnTerminationSignals([this] { closeEverything(); });
    static const bool exitHookSet = std::atexit(finishOnExit) == 0;
    if (exitHookSet) {
        runningSystem = this;
    }
    QObject::connect(&*application_, &QGuiApplication::commitDataRequest, &*application_,
                     [this] { closeEverything(); });
    return true;
}

void QtWindowSystem::showMessageBox(const std::string& title, const std::string& text) {
    // Ending on a signal, a logout or a lost display, nobody is there to press OK: say it where
    // logs go.
    if (quitRequested_ || displayLost_ || terminationRequested()) {
        std::fprintf(stderr, "kxtune: %s: %s\n", title.c_str(), text.c_str());
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(title),
                    QString::fromStdString(text), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

bool QtWindowSystem::loadDialog(TunerDialog& dialog) {
    window_ = std::make_unique<TunerWindow>(dialog);
    dialog_ = &dialog;
    dialog.initialize(*window_);
    return true;
}

void QtWindowSystem::whenDisplayLost(std::function<void()> finish) {
    finishAfterDisplayLoss_ = std::move(finish);
}

void QtWindowSystem::finishAfterDisplayLoss() {
    runningSystem = nullptr;
    displayLost_ = true;
    if (finishAfterDisplayLoss_) {
        finishAfterDisplayLoss_();
    }
    std::fflush(nullptr);
    std::_Exit(0);
}

void QtWindowSystem::startTimer() {
    window_->startStatusTimer();
}

void QtWindowSystem::repeatWhileRunning(std::chrono::milliseconds period,
                                        std::function<void()> task) {
    // The window owns the timer, so it goes with the window.
    auto* timer = new QTimer(window_.get());
    QObject::connect(timer, &QTimer::timeout, std::move(task));
    timer->start(period);
}

void QtWindowSystem::runDialog() {
    if (quitRequested_) {
        return;
    }
    if (startCompanion_) {
        shownWatch_ = std::make_unique<FirstPaintWatch>(
            *window_, [this] { companion_ = startCompanion_(*dialog_, *window_); });
    }
    window_->exec();
}

void QtWindowSystem::stopTimer() {
    window_->stopStatusTimer();
}

void QtWindowSystem::destroyDialog() {
    companion_.reset();
    shownWatch_.reset();
    window_.reset();
}

void QtWindowSystem::destroyMessageQueue() {
    runningSystem = nullptr;
    application_.reset();
}

void QtWindowSystem::terminate() {}

// A termination signal or the end of the desktop session closes whatever is open, so the run
// ends as if the user had closed the window.
void QtWindowSystem::closeEverything() {
    quitRequested_ = true;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        widget->close();
    }
}
