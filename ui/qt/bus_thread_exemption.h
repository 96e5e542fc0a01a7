#pragma once

// Qt's D-Bus thread is stopped among the last things a process does, and the thread's data is
// freed by that thread on its way out, which can come after LeakSanitizer has looked at the heap.
// Under the sanitizers that thread is started here, with its data exempt from the leak check;
// elsewhere this does nothing.
void exemptBusThreadFromLeakCheck();
