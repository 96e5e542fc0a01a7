#pragma once

class QWidget;
class TunerDialog;

// A small dialog for a timed recording: start time, length and station (the frequency tuned
// now or a preset). What the user sets is kept; a problem with it is shown and nothing is set.
void askForTimedRecording(QWidget& window, TunerDialog& logic);
