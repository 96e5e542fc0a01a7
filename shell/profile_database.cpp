#include "shell/profile_database.h"

#include <cstring>
#include <fstream>
#include <vector>

namespace {

constexpr int BUSY_TIMEOUT_MS = 5000;
constexpr char DATABASE_HEADER[] = "SQLite format 3";  // with its zero, the first 16 bytes
constexpr char CREATE_PROFILE_TABLE[] = R"(CREATE TABLE IF NOT EXISTS profile (
  application TEXT NOT NULL, key TEXT NOT NULL, value BLOB NOT NULL,
  PRIMARY KEY (application, key)) WITHOUT ROWID)";
const std::vector<std::string> PROFILE_COLUMNS = {"application", "key", "value"};

struct TableCheck {
    std::string problem;  // empty when the database can serve as a profile
    int error = SQLITE_OK;
    bool present = false;
};

// SQLite replays a journal left beside a file before it notices that the file is no database,
// so the header is checked first. An empty file is an empty database; a file that cannot be read
// is left to SQLite, which names the reason.
bool hasDatabaseHeader(const std::filesystem::path& path) {
    char header[sizeof DATABASE_HEADER] = {};
    std::ifstream file(path, std::ios::binary);
    file.read(header, sizeof header);
    std::streamsize count = file.gcount();
    return count == 0 ||
           (count == sizeof header && std::memcmp(header, DATABASE_HEADER, sizeof header) == 0);
}

ProfileDatabase openDatabase(const std::filesystem::path& path, int flags) {
    sqlite3* opened = nullptr;
    int result = sqlite3_open_v2(path.c_str(), &opened, flags, nullptr);
    ProfileDatabase database{SqliteConnection(opened), ""};
    if (result != SQLITE_OK) {
        database.problem = opened ? describeSqliteError(opened) : sqlite3_errstr(result);
        database.connection.reset();
        return database;
    }
    // Another running tuner may be saving; waiting for it beats failing with "locked".
    sqlite3_busy_timeout(opened, BUSY_TIMEOUT_MS);
    return database;
}

TableCheck failedCheck(sqlite3* connection) {
    return {describeSqliteError(connection), sqlite3_extended_errcode(connection)};
}

// Reads the whole database, which catches damage, and compares the profile table's columns.
TableCheck checkProfileTable(sqlite3* connection) {
    SqliteStatement check = prepareStatement(connection, "PRAGMA quick_check");
    if (!check || sqlite3_step(check.get()) != SQLITE_ROW) {
        return failedCheck(connection);
    }
    const unsigned char* verdict = sqlite3_column_text(check.get(), 0);
    if (!verdict || std::strcmp(reinterpret_cast<const char*>(verdict), "ok") != 0) {
        return {"database disk image is malformed"};
    }

    SqliteStatement columns =
        prepareStatement(connection, "SELECT name FROM pragma_table_info('profile')");
    if (!columns) {
        return failedCheck(connection);
    }
    std::vector<std::string> names;
    int result;
    while ((result = sqlite3_step(columns.get())) == SQLITE_ROW) {
        const unsigned char* name = sqlite3_column_text(columns.get(), 0);
        names.emplace_back(name ? reinterpret_cast<const char*>(name) : "");
    }
    if (result != SQLITE_DONE) {
        return failedCheck(connection);
    }
    if (!names.empty() && names != PROFILE_COLUMNS) {
        return {"its profile table has other columns than application, key and value"};
    }
    return {"", SQLITE_OK, !names.empty()};
}

}  // namespace

SqliteConnection openProfileForReading(const std::filesystem::path& path) {
    if (!hasDatabaseHeader(path)) {
        return nullptr;
    }
    ProfileDatabase database = openDatabase(path, SQLITE_OPEN_READONLY);
    if (!database.connection) {
        return nullptr;
    }
    TableCheck check = checkProfileTable(database.connection.get());
    if (check.error == SQLITE_READONLY_ROLLBACK) {
        // A save was cut short and left its journal, which only a writer may roll back. Doing so
        // brings back the settings from before that save; reading around it would mix the two.
        database = openDatabase(path, SQLITE_OPEN_READWRITE);
        if (!database.connection) {
            return nullptr;
        }
        check = checkProfileTable(database.connection.get());
    }
    return check.problem.empty() && check.present ? std::move(database.connection) : nullptr;
}

ProfileDatabase openProfileForWriting(const std::filesystem::path& path) {
    if (!hasDatabaseHeader(path)) {
        return {nullptr, "file is not a database"};
    }
    ProfileDatabase database = openDatabase(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3* connection = database.connection.get();
    if (!connection) {
        return database;
    }
    // Taking the lock writes nothing, and holding it keeps the checks true until the commit.
    if (sqlite3_exec(connection, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        return {nullptr, describeSqliteError(connection)};
    }
    TableCheck check = checkProfileTable(connection);
    if (!check.problem.empty()) {
        return {nullptr, check.problem};
    }
    if (!check.present &&
        sqlite3_exec(connection, CREATE_PROFILE_TABLE, nullptr, nullptr, nullptr) != SQLITE_OK) {
        return {nullptr, describeSqliteError(connection)};
    }
    return database;
}

SqliteStatement prepareStatement(sqlite3* connection, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(connection, sql, -1, &statement, nullptr);
    return SqliteStatement(statement);
}

std::string describeSqliteError(sqlite3* connection) {
    std::string text = sqlite3_errmsg(connection);
    int kind = sqlite3_errcode(connection);
    int systemError = sqlite3_system_errno(connection);
    if ((kind == SQLITE_CANTOPEN || kind == SQLITE_IOERR) && systemError != 0) {
        text += std::string(" (") + std::strerror(systemError) + ")";
    }
    return text;
}
