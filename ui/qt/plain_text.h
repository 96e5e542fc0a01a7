#pragma once

#include <QString>

#include <string>
#include <string_view>

// Text from outside (a station's RDS, a device's name) shown exactly as it came: Qt would read
// markup in a tool tip, a placeholder in a window title and a mnemonic in a menu entry.
QString plainToolTip(const std::string& text);
QString plainWindowTitle(const std::string& text);
QString plainMenuEntry(const std::string& text);
// For a one-line label: control characters, line breaks among them, show as blanks.
QString plainLine(std::string_view text);
