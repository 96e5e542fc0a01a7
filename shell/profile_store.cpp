#include "shell/profile_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "shell/profile_database.h"
#include "shell/profile_location.h"

namespace {

constexpr char SELECT_VALUE[] = "SELECT value FROM profile WHERE application = ?1 AND key = ?2";
constexpr char DELETE_VALUE[] = "DELETE FROM profile WHERE application = ?1 AND key = ?2";
constexpr char INSERT_VALUE[] = "INSERT INTO profile (application, key, value) VALUES (?1, ?2, ?3)";
// Long enough for another tuner's save, short enough that a window waiting on it does not stall.
constexpr int BRIEF_BUSY_WAIT_MS = 100;

bool bindText(sqlite3_stmt* statement, int index, std::string_view text) {
    // An empty view may have no data pointer, which SQLite would store as NULL.
    const char* data = text.empty() ? "" : text.data();
    return sqlite3_bind_text64(statement, index, data, text.size(), SQLITE_TRANSIENT,
                               SQLITE_UTF8) == SQLITE_OK;
}

bool bindKey(sqlite3_stmt* statement, std::string_view application, std::string_view key) {
    return bindText(statement, 1, application) && bindText(statement, 2, key);
}

bool bindValue(sqlite3_stmt* statement, const std::vector<std::uint8_t>& value) {
    int result = value.empty() ? sqlite3_bind_zeroblob(statement, 3, 0)
                               : sqlite3_bind_blob64(statement, 3, value.data(), value.size(),
                                                     SQLITE_TRANSIENT);
    return result == SQLITE_OK;
}

bool runOnce(sqlite3_stmt* statement) {
    bool done = sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_reset(statement);
    return done;
}

bool isFolder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The folder that holds `path`, as std::filesystem's parent_path gives it: "" for a bare name.
std::string parentFolder(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return "";
    }
    std::size_t end = path.find_last_not_of('/', slash);
    return end == std::string::npos ? "/" : path.substr(0, end + 1);
}

// Creates the folder and any missing folders above it, open to the user only, and notes each one
// it made, the outermost first.
std::error_code createPrivateFolders(const std::string& folder, std::vector<std::string>& created) {
    if (folder.empty() || isFolder(folder)) {
        return {};
    }
    if (folder != "/") {
        if (std::error_code error = createPrivateFolders(parentFolder(folder), created)) {
            return error;
        }
    }
    if (::mkdir(folder.c_str(), 0700) != 0) {
        int reason = errno;
        // Another tuner may have made it in the meantime.
        if (reason != EEXIST || !isFolder(folder)) {
            return {reason, std::generic_category()};
        }
        return {};
    }
    created.push_back(folder);
    return {};
}

// A first save that failed, on a full disk say, takes back the empty file and the folders that
// it made. A file that another tuner has saved into meanwhile is no longer empty and stays.
void removeWhatWasCreated(const std::string& path, bool fileCreated,
                          const std::vector<std::string>& folders) {
    struct stat status {};
    if (fileCreated && ::stat(path.c_str(), &status) == 0 && status.st_size == 0) {
        ::unlink((path + "-journal").c_str());
        ::unlink(path.c_str());
    }
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
        ::rmdir(folder->c_str());
    }
}

// Writes the entries that `build` makes in the transaction that opening began, and commits.
std::string writeEntriesInto(sqlite3* connection, std::string_view application,
                             const EntriesFromStored& build) {
    ProfileValues stored(connection);
    std::vector<ProfileEntry> entries = build(stored);
    if (!stored.problem().empty()) {
        return stored.problem();
    }
    SqliteStatement remove = prepareStatement(connection, DELETE_VALUE);
    SqliteStatement insert = prepareStatement(connection, INSERT_VALUE);
    if (!remove || !insert) {
        return describeSqliteError(connection);
    }
    for (const ProfileEntry& entry : entries) {
        // Deleting first keeps one row per key even in a hand-made table without the primary key.
        if (!bindKey(remove.get(), application, entry.key) || !runOnce(remove.get()) ||
            !bindKey(insert.get(), application, entry.key) ||
            !bindValue(insert.get(), entry.value) || !runOnce(insert.get())) {
            return describeSqliteError(connection);
        }
    }
    if (sqlite3_exec(connection, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        return describeSqliteError(connection);
    }
    return "";
}

std::string saveEntries(const std::string& path, std::string_view application,
                        const EntriesFromStored& build, SaveWait wait) {
    std::string folder = parentFolder(path);
    std::vector<std::string> createdFolders;
    if (std::error_code error = createPrivateFolders(folder, createdFolders)) {
        removeWhatWasCreated(path, false, createdFolders);
        return "cannot create the folder " + folder + " (" + error.message() + ")";
    }
    WorkLimit limit(false);
    if (wait == SaveWait::brief) {
        limit.busyWaitMs = BRIEF_BUSY_WAIT_MS;
    }
    ProfileDatabase database = openProfileForWriting(path, limit);
    std::string problem = database.connection
                              ? writeEntriesInto(database.connection.get(), application, build)
                              : database.problem;
    if (!problem.empty()) {
        // Closing first rolls the transaction back.
        database.connection.reset();
        removeWhatWasCreated(path, database.created, createdFolders);
    }
    return problem;
}

}  // namespace

ProfileReader::ProfileReader(const std::string& path) {
    ProfileDatabase database = openProfileForReading(path, limit_);
    open_ = std::move(database.connection);
    connection_ = open_.get();
    problem_ = std::move(database.problem);
    // One read transaction: the values come from one save, even while another tuner saves.
    if (connection_) {
        sqlite3_exec(connection_, "BEGIN", nullptr, nullptr, nullptr);
    }
}

// The stored length of the entry, after copying at most maxLength of its bytes to destination.
std::optional<std::size_t> ProfileValues::lookUp(std::string_view application, std::string_view key,
                                                 void* destination, std::size_t maxLength) const {
    if (!connection_) {
        return std::nullopt;
    }
    SqliteStatement select = prepareStatement(connection_, SELECT_VALUE);
    int result = select && bindKey(select.get(), application, key) ? sqlite3_step(select.get())
                                                                   : SQLITE_ERROR;
    if (result == SQLITE_DONE) {
        return std::nullopt;
    }
    if (result != SQLITE_ROW) {
        problem_ = describeSqliteError(connection_);
        return std::nullopt;
    }
    // Asking for a blob also turns text or numbers that someone stored by hand into bytes.
    const void* value = sqlite3_column_blob(select.get(), 0);
    std::size_t size = static_cast<std::size_t>(sqlite3_column_bytes(select.get(), 0));
    std::size_t count = std::min(size, maxLength);
    if (count > 0 && value) {
        std::memcpy(destination, value, count);
    }
    return size;
}

std::optional<std::size_t> ProfileValues::querySize(std::string_view application,
                                                    std::string_view key) const {
    return lookUp(application, key, nullptr, 0);
}

std::optional<std::size_t> ProfileValues::readData(std::string_view application,
                                                   std::string_view key, void* destination,
                                                   std::size_t maxLength) const {
    std::optional<std::size_t> size = lookUp(application, key, destination, maxLength);
    return size ? std::optional(std::min(*size, maxLength)) : std::nullopt;
}

ProfileStore::ProfileStore(std::string path) : path_(std::move(path)) {}

ProfileStore ProfileStore::forUser() {
    return ProfileStore(profilePathFor(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")));
}

std::string ProfileStore::writeEntries(std::string_view application,
                                       std::span<const ProfileEntry> entries) {
    return updateEntries(application, [entries](const ProfileValues&) {
        return std::vector(entries.begin(), entries.end());
    });
}

std::string ProfileStore::updateEntries(std::string_view application,
                                        const EntriesFromStored& build, SaveWait wait) {
    if (path_.empty()) {
        return "Cannot save the settings: there is no home folder to keep them in. Set HOME or "
               "XDG_CONFIG_HOME.";
    }
    std::string problem = saveEntries(path_, application, build, wait);
    return problem.empty() ? problem
                           : "Cannot save the settings to " + path_ + ": " + problem + ".";
}
