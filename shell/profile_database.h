#pragma once

#include <string>

#include "shell/sqlite_handles.h"

// How much work SQLite may do for one load or one save. A profile is a handful of rows, so
// anything near the limit is a file made to keep the tuner busy: a view over an endless query,
// a trigger that never ends.
struct WorkLimit {
    explicit WorkLimit(bool endsAtTermination) : endsAtTermination(endsAtTermination) {}
    WorkLimit(const WorkLimit&) = delete;
    WorkLimit& operator=(const WorkLimit&) = delete;

    long progressCallsLeft = 10'000;  // each after 1000 steps of SQLite's virtual machine
    // Another tuner's save takes milliseconds; a lock held longer is another program's.
    int busyWaitMs = 5000;
    // A load gives up at a termination signal; a save runs on, since it is what such a signal
    // asks for.
    bool endsAtTermination;
};

// An open profile database, or why the file cannot serve.
struct ProfileDatabase {
    SqliteConnection connection;  // null when the file cannot be used
    std::string problem;          // the reason, without the file's name
    bool created = false;         // whether this opening created the file
};

// Opens an existing profile for reading without changing it. Gives no connection and no problem
// when there is nothing to read: no file, a file that is no profile, no profile table yet. Gives
// a problem when a profile may be there but could not be read (locked, unreadable, damaged on
// the way), which means its settings must be kept.
ProfileDatabase openProfileForReading(const std::string& path, WorkLimit& limit);

// Opens the profile for a save, creating the file when it is absent, and begins an immediate
// transaction in which the profile table exists. A file that is not a valid profile is left
// exactly as it was.
ProfileDatabase openProfileForWriting(const std::string& path, WorkLimit& limit);

// A statement on the connection; null when SQLite refuses the text.
SqliteStatement prepareStatement(sqlite3* connection, const char* sql);

// SQLite's text for the connection's last error, with the system's reason where there is one.
std::string describeSqliteError(sqlite3* connection);
