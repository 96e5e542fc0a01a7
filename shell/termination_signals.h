#pragma once

// SIGTERM, SIGINT and SIGHUP ask the tuner to end as a close of its window would: what it has
// loaded and the user has changed is saved. Before the window exists there is nothing of the
// user's to save, and the run ends at once.

// Catches the three signals from now on. Returns a descriptor that becomes readable at each of
// them, for an event loop to watch, or -1 when none could be made.
int catchTerminationSignals();

// Whether one of them has come. Work that waits or may run long asks, so as to give up early.
bool terminationRequested();
