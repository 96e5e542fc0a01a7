#pragma once

#include <string>

// What stands at the profile's path, found without opening anything but a regular file, so that
// a FIFO cannot block the tuner and a link cannot lead it into another file.
enum class ProfileFileKind {
    absent,       // nothing there yet
    database,     // a regular file that is empty or starts with SQLite's header
    notAProfile,  // anything else: never read through SQLite, never written
    unreadable,   // something is there, but it cannot be looked at
};

struct ProfileFile {
    ProfileFileKind kind;
    std::string reason;  // for notAProfile and unreadable: why, in SQLite's manner
};

ProfileFile inspectProfileFile(const std::string& path);

// Creates an empty profile file where there is none, without following a link. False with the
// system's errno when that fails, EEXIST included.
bool createProfileFile(const std::string& path);
