#pragma once

#include <string>

#include "receiver/receiver_module.h"

// The module of a kind of receiver ("v4l2", "sdr"), loaded from its library the first time it
// is asked for and kept for the life of the process; null, with the reason in `problem`, when
// the library cannot be loaded. The library is looked for beside the program first (a build
// tree), then where it is installed, relative to the program. Called on the window's thread only.
const ReceiverModule* loadReceiverModule(const char* kind, std::string& problem);
