#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/profile_database.h"
#include "shell/sqlite_handles.h"

// One value to save under a key.
struct ProfileEntry {
    std::string key;
    std::vector<std::uint8_t> value;
};

// Reads values through a connection to the profile that someone else holds open.
class ProfileValues {
public:
    explicit ProfileValues(sqlite3* connection = nullptr) : connection_(connection) {}
    ProfileValues(const ProfileValues&) = delete;
    ProfileValues& operator=(const ProfileValues&) = delete;

    // The length of the stored value, or nothing when there is no such entry.
    std::optional<std::size_t> querySize(std::string_view application, std::string_view key) const;

    // Copies at most maxLength bytes of the value to destination and returns how many it copied.
    // Without such an entry, returns nothing and leaves destination alone.
    std::optional<std::size_t> readData(std::string_view application, std::string_view key,
                                        void* destination, std::size_t maxLength) const;

    // Why a profile that is there could not be read, in part or at all; empty when it was read
    // or when there is none. Its settings must then be kept as they are.
    const std::string& problem() const { return problem_; }

protected:
    sqlite3* connection_;  // null: nothing to read
    mutable std::string problem_;

private:
    std::optional<std::size_t> lookUp(std::string_view application, std::string_view key,
                                      void* destination, std::size_t maxLength) const;
};

// Reads values through one connection to the profile, opened and checked once, for a caller that
// reads several in a row; all of them come from the same save. Its read transaction lasts as long
// as the reader, so a reader must not outlive the reading: another tuner cannot save meanwhile.
class ProfileReader : public ProfileValues {
public:
    explicit ProfileReader(const std::string& path);

private:
    WorkLimit limit_{true};
    SqliteConnection open_;
};

// Makes the entries of a save from the values stored at that moment.
using EntriesFromStored = std::function<std::vector<ProfileEntry>(const ProfileValues& stored)>;

// How long a save waits for another program's save or lock to end.
enum class SaveWait {
    patient,  // a save that must not be lost, at the close
    brief,    // a save that is tried again soon, which must not hold the window up
};

// The user's saved byte values, kept under (application, key) in an SQLite file. Every reader and
// every save opens the file afresh, so tuners running side by side see each other's saves.
// Reading creates nothing and changes nothing, except that it lets SQLite roll back a save that
// was cut short; a file that is not a valid profile (anything but a regular file included) reads
// as empty and is never written.
class ProfileStore {
public:
    explicit ProfileStore(std::string path);

    // The store at $XDG_CONFIG_HOME/kxtune/profile.sqlite or ~/.config/kxtune/profile.sqlite.
    static ProfileStore forUser();

    const std::string& path() const { return path_; }

    ProfileReader reader() const { return ProfileReader(path_); }

    // Saves all entries in one transaction, creating the folder and file when needed; a save that
    // fails removes what it created. Returns an empty text on success, else a sentence naming the
    // file and the reason.
    std::string writeEntries(std::string_view application, std::span<const ProfileEntry> entries);

    // Saves the entries that `build` makes from the stored values, reading and writing in one
    // transaction, so no other save comes between. A read that fails saves nothing.
    std::string updateEntries(std::string_view application, const EntriesFromStored& build,
                              SaveWait wait = SaveWait::patient);

private:
    std::string path_;
};
