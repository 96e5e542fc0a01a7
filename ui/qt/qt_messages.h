#pragma once

// Qt's warnings, and what libraries such as libxcb write to standard error, stay off it unless
// the user asks for diagnostics: KXTUNE_DIAGNOSTICS=1, or any QT_LOGGING_RULES.
bool diagnosticsWanted();

// Routes Qt's messages for the rest of the run. Until startupDone(), a fatal message (Qt found
// no platform it could start) prints the message-queue line, then Qt's message on standard
// error, and ends with exit code 2.
void routeQtMessages();
void startupDone();
