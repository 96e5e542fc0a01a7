#pragma once

class QWidget;
class TunerDialog;

// A right click anywhere on the window opens a menu of the receivers found, the one driven
// checked; choosing another switches to it at once. Below them, whether a radio's own sound
// is played.
void addReceiverMenu(QWidget& window, TunerDialog& logic);
