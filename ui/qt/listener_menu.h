#pragma once

class QMenu;
class TunerDialog;

// The listener's settings in the receiver menu, only those the receiver in use lets the
// listener change: de-emphasis 50 or 75 us, playing in mono, and the band among those it covers.
void addListenerEntries(QMenu& menu, TunerDialog& logic);
