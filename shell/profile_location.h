#pragma once

#include <string>

// Where the user's profile lives: $XDG_CONFIG_HOME/kxtune/profile.sqlite, or
// $HOME/.config/kxtune/profile.sqlite when XDG_CONFIG_HOME is unset, empty or relative. Either
// value may be null; without a HOME the home folder comes from the user database. Empty when
// there is no home folder at all: a relative path would put the settings wherever kxtune started.
// A plain string: std::filesystem's path would map pages of libstdc++ at every start for nothing.
std::string profilePathFor(const char* configHome, const char* home);
