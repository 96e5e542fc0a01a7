#pragma once

// Whether a platform that the toolkit would try, in its order, can start: a display server that
// accepts a connection and, for Wayland, the toolkit's plugin for it.
// Asked before the toolkit starts, because the toolkit aborts the process when it finds none.
bool displayReachable();
