#pragma once

// Whether the display the toolkit would use accepts a connection. Asked before the toolkit
// starts, because the toolkit aborts the process when it finds none.
bool displayReachable();
