#pragma once

#include <functional>

// Turns SIGTERM, SIGINT and SIGHUP into a call of `quit` on the event loop, so that a logout or
// a kill ends the tuner like a close and its settings are saved.
void quitOnTerminationSignals(std::function<void()> quit);
