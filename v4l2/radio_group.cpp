/*
 * Works out a group name by scanning udev rule files line by line for a subsystem match and a
 * group assignment. Files are first gathered by name across the folders, then read in name order,
 * and each hit replaces the one before.
 */
#include "v4l2/radio_group.h"

#include <fstream>
#include <map>
#include <regex>
#include <system_error>

namespace {

constexpr char DEFAULT_GROUP[] = "video";

// Later folders override a file of the same name in earlier ones, as udev reads them.
const std::vector<std::filesystem::path> UDEV_RULE_FOLDERS = {
    "/usr/lib/udev/rules.d", "/lib/udev/rules.d", "/run/udev/rules.d", "/etc/udev/rules.d"};

// Rule files by name, each from the folder that wins.
std::map<std::string, std::filesystem::path> ruleFiles(
    const std::vector<std::filesystem::path>& folders) {
    std::map<std::string, std::filesystem::path> files;
    for (const auto& folder : folders) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            if (entry.path().extension() == ".rules") {
                // Assigning replaces the path from an earlier folder, so a file in /etc hides its
                // namesake in /usr/lib entirely.
                files[entry.path().filename().string()] = entry.path();
            }
        }
    }
    return files;
}

}  // namespace

std::string radioNodeGroup(const std::vector<std::filesystem::path>& ruleFolders) {
    static const std::regex subsystem(R"re(SUBSYSTEMS?\s*==\s*"video4linux")re");
    // Takes GROUP="x" and GROUP:="x" but not the comparison GROUP=="x", whose second = stands
    // where the quote is expected.
    static const std::regex group(R"re(\bGROUP\s*:?=\s*"([A-Za-z0-9_.-]+)")re");
    std::string found = DEFAULT_GROUP;
    for (const auto& [name, path] : ruleFiles(ruleFolders)) {
        std::ifstream file(path);
        for (std::string line; std::getline(file, line);) {
            std::smatch match;
            if (line.find('#') != 0 && std::regex_search(line, subsystem) &&
                std::regex_search(line, match, group)) {
                found = match[1];
            }
        }
    }
    return found;
}

std::string radioNodeGroup() {
    return radioNodeGroup(UDEV_RULE_FOLDERS);
}
