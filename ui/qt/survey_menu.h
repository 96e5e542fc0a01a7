#pragma once

class QMenu;
class TunerDialog;

// "Find stations", which opens the survey window of the menu's window.
void addSurveyEntries(QMenu& menu, TunerDialog& tuner);
