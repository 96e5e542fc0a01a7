/*
 * Gives tests a way to a profile file that does not pass through the store: through SQLite for its
 * rows, through plain streams for its raw bytes. The helpers that run SQL open a connection of
 * their own with openProfileFile and close it before they return, so the file is the only state
 * that passes from one call to the next. Those that write make missing folders and the file
 * itself; those that read open it read-only. A failing open or statement is reported with
 * ADD_FAILURE, which marks the test as failed but lets the helper run on.
 */
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

// Direct access to a profile file with SQLite, so tests see what the store really wrote.

using Bytes = std::vector<std::uint8_t>;

// The caller owns the connection and closes it. With SQLITE_OPEN_READONLY a missing file is a test
// failure, not a new empty database.
inline sqlite3* openProfileFile(const std::filesystem::path& path,
                                int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) {
    if (flags & SQLITE_OPEN_CREATE) {
        std::filesystem::create_directories(path.parent_path());
    }
    sqlite3* connection = nullptr;
    if (sqlite3_open_v2(path.c_str(), &connection, flags, nullptr) != SQLITE_OK) {
        // SQLite hands out a connection even when opening fails, which is why its message can be
        // read here.
        ADD_FAILURE() << path << ": " << sqlite3_errmsg(connection);
    }
    return connection;
}

// Runs fixed SQL text, such as a hand-made table.
inline void executeSql(const std::filesystem::path& path, const std::string& sql) {
    sqlite3* connection = openProfileFile(path);
    char* error = nullptr;
    if (sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << error;
    }
    // sqlite3_exec allocates the message; after a success it is still null, which sqlite3_free
    // accepts.
    sqlite3_free(error);
    sqlite3_close(connection);
}

// The primary key is the pair, so two applications may use the same key. IF NOT EXISTS lets
// putEntry run this before each entry.
inline const char* const PROFILE_SCHEMA = R"(CREATE TABLE IF NOT EXISTS profile (
  application TEXT NOT NULL, key TEXT NOT NULL, value BLOB NOT NULL,
  PRIMARY KEY (application, key)) WITHOUT ROWID)";

// Stores one entry, creating the profile table when the file has none.
inline void putEntry(const std::filesystem::path& path, const std::string& application,
                     const std::string& key, const Bytes& value) {
    // Must come first: the INSERT below can only be prepared once the table exists.
    executeSql(path, PROFILE_SCHEMA);
    sqlite3* connection = openProfileFile(path);
    sqlite3_stmt* insert = nullptr;
    // REPLACE makes a second put of the same application and key overwrite the first instead of
    // failing on the primary key.
    sqlite3_prepare_v2(connection, "INSERT OR REPLACE INTO profile VALUES (?, ?, ?)", -1, &insert,
                       nullptr);
    sqlite3_bind_text(insert, 1, application.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, key.c_str(), -1, SQLITE_TRANSIENT);
    // An empty vector may give a null pointer, which SQLite would bind as NULL and the NOT NULL
    // column would refuse. The "" with size 0 stores an empty blob instead.
    sqlite3_bind_blob(insert, 3, value.empty() ? "" : static_cast<const void*>(value.data()),
                      static_cast<int>(value.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(insert) != SQLITE_DONE) {
        ADD_FAILURE() << "Cannot store " << key << ": " << sqlite3_errmsg(connection);
    }
    sqlite3_finalize(insert);
    sqlite3_close(connection);
}

using Entries = std::vector<std::pair<std::string, Bytes>>;

// Every row of the application, ordered by key.
inline Entries entriesOf(const std::filesystem::path& path, const std::string& application) {
    Entries entries;
    sqlite3* connection = openProfileFile(path, SQLITE_OPEN_READONLY);
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(connection,
                           "SELECT key, value FROM profile WHERE application = ? ORDER BY key", -1,
                           &select, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << path << ": " << sqlite3_errmsg(connection);
    }
    sqlite3_bind_text(select, 1, application.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(select) == SQLITE_ROW) {
        auto key = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
        auto value = static_cast<const std::uint8_t*>(sqlite3_column_blob(select, 1));
        // Copied at once, because SQLite's pointers hold only until the next step or the finalize.
        entries.emplace_back(key, Bytes(value, value + sqlite3_column_bytes(select, 1)));
    }
    sqlite3_finalize(select);
    sqlite3_close(connection);
    return entries;
}

// The first column of every row that the query gives, as text.
inline std::vector<std::string> queryTexts(const std::filesystem::path& path, const char* sql) {
    std::vector<std::string> texts;
    sqlite3* connection = openProfileFile(path, SQLITE_OPEN_READONLY);
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(connection, sql, -1, &query, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(connection);
    }
    while (sqlite3_step(query) == SQLITE_ROW) {
        auto text = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
        // SQL NULL comes as a null pointer, from which no string may be built.
        texts.emplace_back(text ? text : "NULL");
    }
    sqlite3_finalize(query);
    sqlite3_close(connection);
    return texts;
}

// The raw content, line ends and zero bytes included; a file that cannot be opened gives an empty
// string.
inline std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Replaces whatever the file held, and the bytes need not form a database.
inline void writeFileBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}
