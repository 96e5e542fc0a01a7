/*
 * Builds the path as plain text from the two values passed in, asking the user database only when
 * `home` is null or empty, and neither checks nor creates a folder.
 */
#include "shell/profile_location.h"

#include <pwd.h>
#include <unistd.h>

namespace {

bool isSet(const char* value) {
    return value && *value != '\0';
}

std::string homeFolder(const char* home) {
    if (isSet(home)) {
        return home;
    }
    const passwd* user = getpwuid(getuid());
    return user && isSet(user->pw_dir) ? user->pw_dir : "";
}

// Adds a slash only where none ends the folder, so "/" gives "/.config" and "/home/u" gives
// "/home/u/.config".
std::string inFolder(std::string folder, const char* name) {
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder + name;
}

}  // namespace

std::string profilePathFor(const char* configHome, const char* home) {
    // The XDG base directory rules say to ignore a relative XDG_CONFIG_HOME.
    std::string configFolder;
    if (isSet(configHome) && configHome[0] == '/') {
        configFolder = configHome;
    } else if (std::string folder = homeFolder(home); folder.starts_with('/')) {
        configFolder = inFolder(folder, ".config");
    } else {
        return {};
    }
    return inFolder(configFolder, "kxtune/profile.sqlite");
}
