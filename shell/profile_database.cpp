#include "shell/profile_database.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "shell/profile_file.h"
#include "shell/termination_signals.h"

namespace {

constexpr int BUSY_PAUSE_MS = 10;
constexpr int STEPS_PER_PROGRESS_CALL = 1000;
constexpr char CREATE_PROFILE_TABLE[] = R"(CREATE TABLE IF NOT EXISTS profile (
  application TEXT NOT NULL, key TEXT NOT NULL, value BLOB NOT NULL,
  PRIMARY KEY (application, key)) WITHOUT ROWID)";
const std::vector<std::string> PROFILE_COLUMNS = {"application", "key", "value"};

struct TableCheck {
    std::string problem;    // empty when the database can serve as a profile
    int error = SQLITE_OK;  // SQLite's code when the check itself failed
    bool present = false;
};

// Another running tuner may be saving; waiting for it beats failing with "locked". A load stops
// waiting at a termination signal.
int waitWhileBusy(void* limitPointer, int attempts) {
    auto* limit = static_cast<WorkLimit*>(limitPointer);
    if (limit->endsAtTermination && terminationRequested()) {
        return 0;
    }
    if (attempts * BUSY_PAUSE_MS >= limit->busyWaitMs) {
        return 0;
    }
    sqlite3_sleep(BUSY_PAUSE_MS);
    return 1;
}

int stopRunawayWork(void* limitPointer) {
    auto* limit = static_cast<WorkLimit*>(limitPointer);
    if (limit->endsAtTermination && terminationRequested()) {
        return 1;
    }
    return --limit->progressCallsLeft < 0 ? 1 : 0;
}

ProfileDatabase openDatabase(const std::string& path, int flags, WorkLimit& limit) {
    sqlite3* opened = nullptr;
    int result = sqlite3_open_v2(path.c_str(), &opened, flags, nullptr);
    ProfileDatabase database{SqliteConnection(opened), ""};
    if (result != SQLITE_OK) {
        database.problem = opened ? describeSqliteError(opened) : sqlite3_errstr(result);
        database.connection.reset();
        return database;
    }
    sqlite3_busy_handler(opened, waitWhileBusy, &limit);
    sqlite3_progress_handler(opened, STEPS_PER_PROGRESS_CALL, stopRunawayWork, &limit);
    return database;
}

TableCheck failedCheck(sqlite3* connection) {
    return {describeSqliteError(connection), sqlite3_extended_errcode(connection)};
}

// The first column of the query's first row; nothing when there is no row.
std::optional<std::string> firstText(sqlite3* connection, const char* sql, int& result) {
    SqliteStatement query = prepareStatement(connection, sql);
    if (!query) {
        result = sqlite3_errcode(connection);
        return std::nullopt;
    }
    result = sqlite3_step(query.get());
    if (result != SQLITE_ROW) {
        return std::nullopt;
    }
    const unsigned char* text = sqlite3_column_text(query.get(), 0);
    return std::string(text ? reinterpret_cast<const char*>(text) : "");
}

// Reads the whole database, which catches damage, and looks at the profile table's kind and
// columns. The full integrity check also compares every row with the table's key order, which
// the quick one leaves out; on a file this small it costs little.
TableCheck checkProfileTable(sqlite3* connection) {
    int result;
    std::optional<std::string> verdict = firstText(connection, "PRAGMA integrity_check", result);
    if (!verdict) {
        return failedCheck(connection);
    }
    if (*verdict != "ok") {
        return {"database disk image is malformed"};
    }

    std::optional<std::string> kind = firstText(
        connection, "SELECT type FROM pragma_table_list('profile') WHERE schema = 'main'", result);
    if (!kind && result != SQLITE_DONE) {
        return failedCheck(connection);
    }
    if (kind && *kind != "table") {
        return {"its profile is a " + std::string(*kind == "view" ? "view" : "virtual table") +
                ", not a table"};
    }

    SqliteStatement columns =
        prepareStatement(connection, "SELECT name FROM pragma_table_info('profile')");
    if (!columns) {
        return failedCheck(connection);
    }
    std::vector<std::string> names;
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

// Whether a failed check says that the file holds no profile, rather than that it could not be
// read at this time.
bool showsNoProfile(const TableCheck& check) {
    int kind = check.error & 0xFF;
    return check.error == SQLITE_OK || kind == SQLITE_NOTADB || kind == SQLITE_CORRUPT;
}

}  // namespace

ProfileDatabase openProfileForReading(const std::string& path, WorkLimit& limit) {
    ProfileFile file = inspectProfileFile(path);
    if (file.kind != ProfileFileKind::database) {
        return {nullptr, file.kind == ProfileFileKind::unreadable ? file.reason : ""};
    }
    ProfileDatabase database = openDatabase(path, SQLITE_OPEN_READONLY, limit);
    if (!database.connection) {
        return database;
    }
    TableCheck check = checkProfileTable(database.connection.get());
    if (check.error == SQLITE_READONLY_ROLLBACK) {
        // A save was cut short and left its journal, which only a writer may roll back. Doing so
        // brings back the settings from before that save; reading around it would mix the two.
        database = openDatabase(path, SQLITE_OPEN_READWRITE, limit);
        if (!database.connection) {
            return database;
        }
        check = checkProfileTable(database.connection.get());
    }
    if (!check.problem.empty() || !check.present) {
        return {nullptr, showsNoProfile(check) ? "" : check.problem};
    }
    return database;
}

ProfileDatabase openProfileForWriting(const std::string& path, WorkLimit& limit) {
    bool created = false;
    ProfileFile file = inspectProfileFile(path);
    if (file.kind == ProfileFileKind::absent) {
        // Made here rather than by SQLite, which would follow a link put in its place and would
        // blame a folder the user may not write to on a missing file.
        created = createProfileFile(path);
        if (!created && errno != EEXIST) {
            return {nullptr,
                    std::string("unable to open database file (") + std::strerror(errno) + ")"};
        }
        // Another tuner may have made it in the meantime.
        file = inspectProfileFile(path);
    }
    if (file.kind != ProfileFileKind::database) {
        return {nullptr, file.reason.empty() ? "unable to open database file" : file.reason,
                created};
    }
    ProfileDatabase database = openDatabase(path, SQLITE_OPEN_READWRITE, limit);
    database.created = created;
    sqlite3* connection = database.connection.get();
    if (!connection) {
        return database;
    }
    // Taking the lock writes nothing, and holding it keeps the checks true until the commit.
    if (sqlite3_exec(connection, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        return {nullptr, describeSqliteError(connection), created};
    }
    TableCheck check = checkProfileTable(connection);
    if (!check.problem.empty()) {
        return {nullptr, check.problem, created};
    }
    if (!check.present &&
        sqlite3_exec(connection, CREATE_PROFILE_TABLE, nullptr, nullptr, nullptr) != SQLITE_OK) {
        return {nullptr, describeSqliteError(connection), created};
    }
    return database;
}

SqliteStatement prepareStatement(sqlite3* connection, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(connection, sql, -1, &statement, nullptr);
    return SqliteStatement(statement);
}

std::string describeSqliteError(sqlite3* connection) {
    int kind = sqlite3_errcode(connection);
    if (kind == SQLITE_INTERRUPT && !terminationRequested()) {
        return "it asks for far more work than a profile needs";
    }
    std::string text = sqlite3_errmsg(connection);
    int systemError = sqlite3_system_errno(connection);
    if ((kind == SQLITE_CANTOPEN || kind == SQLITE_IOERR) && systemError != 0) {
        text += std::string(" (") + std::strerror(systemError) + ")";
    }
    return text;
}
