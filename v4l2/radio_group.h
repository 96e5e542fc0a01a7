#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The group the system's udev rules give V4L2 nodes (the last GROUP= of a rule for the
// video4linux subsystem, files read in udev's order), whatever owns a node at this moment: in the
// moment after a stick is plugged in, it may still be root's. Debian's own rule gives "video",
// which is also the answer when no rule says.
std::string radioNodeGroup();
std::string radioNodeGroup(const std::vector<std::filesystem::path>& ruleFolders);
