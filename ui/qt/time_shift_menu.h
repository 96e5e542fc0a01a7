#pragma once

class QMenu;
class TunerDialog;

// The receiver menu's "Pause" and "Live" entries, where kxtune plays the receiver's sound.
void addTimeShiftEntries(QMenu& menu, TunerDialog& logic);
