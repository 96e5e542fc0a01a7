#pragma once

#include <QApplication>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/window_system.h"

class TunerWindow;

// Whatever the window does not need to show itself (the session bus): started once the window
// is on screen, ended before it is destroyed.
using WindowCompanion = std::function<std::unique_ptr<QObject>(TunerDialog&, QWidget& window)>;

// The window system of start-up on Qt Widgets.
class QtWindowSystem final : public WindowSystem {
public:
    explicit QtWindowSystem(const char* programName);
    ~QtWindowSystem() override;

    void startOnceShown(WindowCompanion start) { startCompanion_ = std::move(start); }

    bool initialize() override;
    bool createMessageQueue() override;
    void showMessageBox(const std::string& title, const std::string& text) override;
    bool loadDialog(TunerDialog& dialog) override;
    void whenDisplayLost(std::function<void()> finish) override;
    void startTimer() override;
    void repeatWhileRunning(std::chrono::milliseconds period, std::function<void()> task) override;
    void runDialog() override;
    void stopTimer() override;
    void destroyDialog() override;
    void destroyMessageQueue() override;
    void terminate() override;

    // Ends the process after the display connection broke; see whenDisplayLost.
    [[noreturn]] void finishAfterDisplayLoss();

private:
    void closeEverything();

    std::string programName_;
    int argc_ = 1;
    char* argv_[2];
    std::optional<QApplication> application_;
    std::unique_ptr<TunerWindow> window_;
    TunerDialog* dialog_ = nullptr;
    WindowCompanion startCompanion_;
    std::unique_ptr<QObject> shownWatch_;
    std::unique_ptr<QObject> companion_;
    bool quitRequested_ = false;
    bool displayLost_ = false;
    std::function<void()> finishAfterDisplayLoss_;
};
