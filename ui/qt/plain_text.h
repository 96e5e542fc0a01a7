#pragma once

#include <QString>

#include <string>

// Text from outside (a station's RDS, a device's name) shown exactly as it came: Qt would read
// markup in a tool tip, a placeholder in a window title and a mnemonic in a menu entry.
QString plainToolTip(const std::string& text);
QString plainWindowTitle(const std::string& text);
QString plainMenuEntry(const std::string& text);
