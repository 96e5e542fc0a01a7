#pragma once

#include <chrono>
#include <functional>

#include "shell/message_boxes.h"

class TunerDialog;

// The window system as start-up sees it, step by step.
class WindowSystem : public MessageBoxes {
public:
    // Connects to the display; false when there is none to connect to.
    virtual bool initialize() = 0;
    // Creates the application's event queue; false when it cannot be had.
    virtual bool createMessageQueue() = 0;
    // Builds the tuner window and runs dialog.initialize on it; false when no window was built.
    virtual bool loadDialog(TunerDialog& dialog) = 0;
    // From now on a display connection that breaks for good (the X server gone, a dropped ssh -X)
    // runs finish and ends the process with exit code 0, as nothing else can go on. Before the
    // first call, and with an empty finish, it ends the process so without more ado.
    virtual void whenDisplayLost(std::function<void()> finish) = 0;
    virtual void startTimer() = 0;
    // From now until the dialog is destroyed, calls `task` from the event loop every `period`.
    virtual void repeatWhileRunning(std::chrono::milliseconds period,
                                    std::function<void()> task) = 0;
    // Handles events until the user closes the window.
    virtual void runDialog() = 0;
    virtual void stopTimer() = 0;
    // Destroys the window; dialog.destroy runs on the way.
    virtual void destroyDialog() = 0;
    virtual void destroyMessageQueue() = 0;
    virtual void terminate() = 0;
};
