#pragma once

class QWidget;
class TunerDialog;

// A right click anywhere on the window, or Shift+F10 or the Menu key wherever the focus is, opens
// a menu of the receivers found, the one driven checked; choosing another switches to it at
// once. Below them, whether a radio's own sound is played where that applies, and the
// listener's settings.
void addReceiverMenu(QWidget& window, TunerDialog& logic);
