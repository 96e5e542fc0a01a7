#pragma once

// Whether this session has a bus to connect to: an address in the environment, or the
// per-user bus socket. Without either, libdbus would start a bus of its own (autolaunch), which
// neither the tuner nor kxtunectl wants.
bool sessionBusConfigured();
