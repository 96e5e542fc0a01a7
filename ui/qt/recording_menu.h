#pragma once

class QMenu;
class QWidget;
class TunerDialog;

// "Record", checked while a recording runs, and "Timed recording…", where kxtune plays the
// receiver's sound.
void addRecordingEntries(QMenu& menu, QWidget& window, TunerDialog& logic);

// Recordings go to the user's music folder; their timers are kept and told of at start, and
// whatever ends a recording is told as it happens.
void followRecordings(QWidget& window, TunerDialog& logic);
