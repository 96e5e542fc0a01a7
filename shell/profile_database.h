#pragma once

#include <filesystem>
#include <string>

#include "shell/sqlite_handles.h"

// An open profile database for a save, or why the file cannot take one.
struct ProfileDatabase {
    SqliteConnection connection;  // null when the file cannot be used
    std::string problem;          // the reason, without the file's name
};

// Opens an existing profile for reading without changing it. Gives no connection when the file
// is absent, is not a valid profile or holds no profile table yet.
SqliteConnection openProfileForReading(const std::filesystem::path& path);

// Opens the profile for a save, creating the file when it is absent, and begins an immediate
// transaction in which the profile table exists. A file that is not a valid profile is left
// exactly as it was.
ProfileDatabase openProfileForWriting(const std::filesystem::path& path);

// A statement on the connection; null when SQLite refuses the text.
SqliteStatement prepareStatement(sqlite3* connection, const char* sql);

// SQLite's text for the connection's last error, with the system's reason where there is one.
std::string describeSqliteError(sqlite3* connection);
