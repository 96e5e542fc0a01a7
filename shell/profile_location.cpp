#include "shell/profile_location.h"

#include <pwd.h>
#include <unistd.h>

namespace {

bool isSet(const char* value) {
    return value && *value != '\0';
}

std::filesystem::path homeFolder(const char* home) {
    if (isSet(home)) {
        return home;
    }
    const passwd* user = getpwuid(getuid());
    return user && isSet(user->pw_dir) ? user->pw_dir : "";
}

}  // namespace

std::filesystem::path profilePathFor(const char* configHome, const char* home) {
    // The XDG base directory rules say to ignore a relative XDG_CONFIG_HOME.
    std::filesystem::path configFolder;
    if (isSet(configHome) && configHome[0] == '/') {
        configFolder = configHome;
    } else if (std::filesystem::path folder = homeFolder(home); folder.is_absolute()) {
        configFolder = folder / ".config";
    } else {
        return {};
    }
    return configFolder / "kxtune" / "profile.sqlite";
}
