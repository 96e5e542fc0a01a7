#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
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

// Reads values through one connection to the profile, opened and checked once, for a caller that
// reads several in a row; all of them come from the same save. Its read transaction lasts as long
// as the reader, so a reader must not outlive the reading: another tuner cannot save meanwhile.
class ProfileReader {
public:
    explicit ProfileReader(const std::filesystem::path& path);
    ProfileReader(const ProfileReader&) = delete;
    ProfileReader& operator=(const ProfileReader&) = delete;

    // The length of the stored value, or nothing when there is no such entry.
    std::optional<std::size_t> querySize(std::string_view application, std::string_view key) const;

    // Copies at most maxLength bytes of the value to destination and returns how many it copied.
    // Without such an entry, returns nothing and leaves destination alone.
    std::optional<std::size_t> readData(std::string_view application, std::string_view key,
                                        void* destination, std::size_t maxLength) const;

    // Why a profile that is there could not be read, in part or at all; empty when it was read
    // or when there is none. Its settings must then be kept as they are.
    const std::string& problem() const { return problem_; }

private:
    std::optional<std::size_t> lookUp(std::string_view application, std::string_view key,
                                      void* destination, std::size_t maxLength) const;

    WorkLimit limit_{true};
    SqliteConnection connection_;  // null: nothing to read
    mutable std::string problem_;
};

// The user's saved byte values, kept under (application, key) in an SQLite file. Every reader and
// every save opens the file afresh, so tuners running side by side see each other's saves.
// Reading creates nothing and changes nothing, except that it lets SQLite roll back a save that
// was cut short; a file that is not a valid profile (anything but a regular file included) reads
// as empty and is never written.
class ProfileStore {
public:
    explicit ProfileStore(std::filesystem::path path);

    // The store at $XDG_CONFIG_HOME/kxtune/profile.sqlite or ~/.config/kxtune/profile.sqlite.
    static ProfileStore forUser();

    const std::filesystem::path& path() const { return path_; }

    ProfileReader reader() const { return ProfileReader(path_); }

    // Saves all entries in one transaction, creating the folder and file when needed; a save that
    // fails removes what it created. Returns an empty text on success, else a sentence naming the
    // file and the reason.
    std::string writeEntries(std::string_view application, std::span<const ProfileEntry> entries);

private:
    std::filesystem::path path_;
};
