#include "shell/profile_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <set>
#include <thread>

#include "support/profile_file.h"
#include "support/temporary_directory.h"

namespace {

using ::testing::HasSubstr;

constexpr char APP[] = "ZENTUNE";

Bytes pattern(std::size_t length) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    return bytes;
}

std::string garbage(std::size_t length) {
    std::mt19937 random(7);
    std::string bytes(length, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

// The same value under four keys, so a mix of two saves shows.
std::vector<ProfileEntry> sameValueEverywhere(std::uint8_t value) {
    return {{"A", {value}}, {"B", {value}}, {"C", {value}}, {"D", {value}}};
}

std::filesystem::path journalOf(const std::filesystem::path& profile) {
    return profile.string() + "-journal";
}

// Copies the profile into `into` as a crash in the middle of a save would leave it: the new value
// 2 of "A" already in the file, the old value in the journal beside it.
void copyInterruptedSave(const std::filesystem::path& profile, const std::filesystem::path& into) {
    sqlite3* connection = openProfileFile(profile);
    ASSERT_EQ(sqlite3_exec(connection,
                           "BEGIN IMMEDIATE; UPDATE profile SET value = x'02' WHERE key = 'A'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_db_cacheflush(connection), SQLITE_OK);
    std::filesystem::create_directories(into);
    std::filesystem::copy_file(profile, into / profile.filename());
    std::filesystem::copy_file(journalOf(profile), journalOf(into / profile.filename()));
    sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(connection);
}

class ProfileStoreTest : public ::testing::Test {
protected:
    std::set<std::string> filesInFolder() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    TemporaryDirectory home;
    std::filesystem::path folder = home.path() / "config" / "kxtune";
    std::filesystem::path path = folder / "profile.sqlite";
    ProfileStore store{path};
    std::vector<ProfileEntry> someEntries = {{"A", {1}}};
};

TEST_F(ProfileStoreTest, AnAbsentFileHoldsNoEntryAndReadingCreatesNothing) {
    std::array<std::uint8_t, 4> destination = {9, 9, 9, 9};
    EXPECT_EQ(store.reader().querySize(APP, "VER"), std::nullopt);
    EXPECT_EQ(store.reader().readData(APP, "VER", destination.data(), destination.size()),
              std::nullopt);
    EXPECT_EQ(destination, (std::array<std::uint8_t, 4>{9, 9, 9, 9}));
    EXPECT_FALSE(std::filesystem::exists(home.path() / "config"));
}

TEST_F(ProfileStoreTest, ReadsAtMostTheAskedLengthAndLeavesTheRestAlone) {
    const std::size_t lengths[] = {0, 1, 4, 48, 100000};
    const std::size_t limits[] = {0, 1, 4, 48, 100008};
    for (std::size_t length : lengths) {
        putEntry(path, APP, "K" + std::to_string(length), pattern(length));
    }
    for (std::size_t length : lengths) {
        for (std::size_t limit : limits) {
            std::string key = "K" + std::to_string(length);
            std::size_t copied = std::min(length, limit);
            Bytes destination(limit + 8, 0xAA);
            Bytes expected = pattern(copied);
            expected.resize(destination.size(), 0xAA);

            EXPECT_EQ(store.reader().querySize(APP, key), length);
            EXPECT_EQ(store.reader().readData(APP, key, destination.data(), limit), copied);
            EXPECT_EQ(destination, expected) << "stored " << length << ", asked " << limit;
        }
    }
}

TEST_F(ProfileStoreTest, KeysBelongToTheirApplication) {
    putEntry(path, "OTHER", "VER", {7});
    putEntry(path, APP, "LASTFREQ", {1});
    EXPECT_EQ(store.reader().querySize(APP, "VER"), std::nullopt);
    EXPECT_EQ(store.reader().querySize("OTHER", "LASTFREQ"), std::nullopt);
    EXPECT_EQ(store.reader().querySize("OTHER", "VER"), 1u);
    EXPECT_EQ(store.reader().querySize(APP, "lastfreq"), std::nullopt);
}

TEST_F(ProfileStoreTest, ValuesStoredAsTextOrNumbersReadAsTheirBytes) {
    executeSql(path, PROFILE_SCHEMA);
    executeSql(path,
               "INSERT INTO profile VALUES ('ZENTUNE', 'text', 'abc'), "
               "('ZENTUNE', 'number', 40000), ('ZENTUNE', 'real', 1.5)");
    const struct {
        const char* key;
        std::string bytes;
    } cases[] = {{"text", "abc"}, {"number", "40000"}, {"real", "1.5"}};
    for (const auto& c : cases) {
        std::string destination(8, '#');
        EXPECT_EQ(store.reader().querySize(APP, c.key), c.bytes.size());
        EXPECT_EQ(store.reader().readData(APP, c.key, destination.data(), destination.size()),
                  c.bytes.size());
        EXPECT_EQ(destination, c.bytes + std::string(8 - c.bytes.size(), '#'));
    }
}

TEST_F(ProfileStoreTest, AHandMadeTableWithTheSameColumnsServes) {
    executeSql(path,
               "CREATE TABLE profile (application, key, value);"
               "INSERT INTO profile VALUES ('ZENTUNE', 'A', NULL)");
    EXPECT_EQ(store.reader().querySize(APP, "A"), 0u);

    std::vector<ProfileEntry> first = {{"A", {1}}};
    std::vector<ProfileEntry> second = {{"A", {2}}};
    EXPECT_EQ(store.writeEntries(APP, first), "");
    EXPECT_EQ(store.writeEntries(APP, second), "");
    EXPECT_EQ(entriesOf(path, APP), (Entries{{"A", {2}}}));
}

TEST_F(ProfileStoreTest, SavesReplaceTheirOwnEntriesAndKeepTheOthers) {
    putEntry(path, "OTHER", "A", {7});
    std::vector<ProfileEntry> first = {{"A", {1, 2, 3}}, {"B", {}}, {"C", {0, 0xFF}}};
    std::vector<ProfileEntry> second = {{"A", {9}}};
    ASSERT_EQ(store.writeEntries(APP, first), "");
    ASSERT_EQ(store.writeEntries(APP, second), "");

    EXPECT_EQ(entriesOf(path, APP), (Entries{{"A", {9}}, {"B", {}}, {"C", {0, 0xFF}}}));
    EXPECT_EQ(entriesOf(path, "OTHER"), (Entries{{"A", {7}}}));
    EXPECT_EQ(store.reader().querySize(APP, "B"), 0u);
    EXPECT_EQ(queryTexts(path, "SELECT DISTINCT typeof(value) FROM profile"),
              std::vector<std::string>{"blob"});
}

TEST_F(ProfileStoreTest, TheFirstSaveCreatesPrivateFoldersAndTheTable) {
    ASSERT_EQ(store.writeEntries(APP, someEntries), "");
    for (const auto& created : {home.path() / "config", folder}) {
        EXPECT_EQ(std::filesystem::status(created).permissions(), std::filesystem::perms::owner_all)
            << created;
    }
    EXPECT_EQ(queryTexts(path, "SELECT sql FROM sqlite_master WHERE name = 'profile'"),
              std::vector<std::string>{
                  "CREATE TABLE profile (\n"
                  "  application TEXT NOT NULL, key TEXT NOT NULL, value BLOB NOT NULL,\n"
                  "  PRIMARY KEY (application, key)) WITHOUT ROWID"});
    EXPECT_EQ(entriesOf(path, APP), (Entries{{"A", {1}}}));
}

TEST_F(ProfileStoreTest, ReadingLeavesTheFileAsItWas) {
    putEntry(path, APP, "A", {1, 2});
    std::string before = fileBytes(path);
    std::uint8_t destination[2];
    EXPECT_EQ(store.reader().querySize(APP, "A"), 2u);
    EXPECT_EQ(store.reader().readData(APP, "A", destination, 2), 2u);
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(filesInFolder(), std::set<std::string>{"profile.sqlite"});
}

TEST_F(ProfileStoreTest, AnEmptyFileTakesTheFirstSave) {
    writeFileBytes(path, "");
    EXPECT_EQ(store.reader().querySize(APP, "A"), std::nullopt);
    EXPECT_EQ(store.writeEntries(APP, someEntries), "");
    EXPECT_EQ(entriesOf(path, APP), (Entries{{"A", {1}}}));
}

TEST_F(ProfileStoreTest, ADatabaseWithoutTheTableGetsItAndKeepsTheRest) {
    executeSql(path, "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('kept')");
    EXPECT_EQ(store.reader().querySize(APP, "A"), std::nullopt);
    EXPECT_EQ(store.writeEntries(APP, someEntries), "");
    EXPECT_EQ(entriesOf(path, APP), (Entries{{"A", {1}}}));
    EXPECT_EQ(queryTexts(path, "SELECT text FROM notes"), std::vector<std::string>{"kept"});
}

TEST_F(ProfileStoreTest, AFileThatIsNoProfileIsNeverChanged) {
    TemporaryDirectory scratch;
    std::filesystem::path real = scratch.path() / "real.sqlite";
    for (const char* key : {"VER", "PROGRAMMED", "LASTFREQ", "VOLUME"}) {
        putEntry(real, APP, key, pattern(48));
    }
    std::string profile = fileBytes(real);
    auto contents = [](std::string bytes) {
        return [bytes](const std::filesystem::path& at) { writeFileBytes(at, bytes); };
    };
    auto database = [](const char* sql) {
        return [sql](const std::filesystem::path& at) { executeSql(at, sql); };
    };
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        const char* reason;
    } cases[] = {
        {"random bytes", contents(garbage(5000)), "file is not a database"},
        {"short text", contents("hello"), "file is not a database"},
        {"header only", contents(profile.substr(0, 100)), "malformed"},
        {"first half", contents(profile.substr(0, profile.size() / 2)), "malformed"},
        {"cut in the last page", contents(profile.substr(0, profile.size() - 200)), "malformed"},
        {"other columns",
         database("CREATE TABLE profile (application TEXT, key TEXT, data BLOB);"
                  "INSERT INTO profile VALUES ('ZENTUNE', 'VER', x'01000000')"),
         "its profile table has other columns than application, key and value"},
        {"an extra column",
         database("CREATE TABLE profile (application, key, value, extra);"
                  "INSERT INTO profile VALUES ('ZENTUNE', 'VER', x'01000000', 0)"),
         "its profile table has other columns than application, key and value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder);
        c.make(path);
        std::string before = fileBytes(path);
        std::array<std::uint8_t, 4> destination = {9, 9, 9, 9};

        EXPECT_EQ(store.reader().querySize(APP, "VER"), std::nullopt);
        EXPECT_EQ(store.reader().readData(APP, "VER", destination.data(), 4), std::nullopt);
        EXPECT_EQ(destination, (std::array<std::uint8_t, 4>{9, 9, 9, 9}));
        std::string problem = store.writeEntries(APP, someEntries);
        EXPECT_THAT(problem, HasSubstr("Cannot save the settings to " + path.string() + ": "));
        EXPECT_THAT(problem, HasSubstr(c.reason));
        EXPECT_EQ(fileBytes(path), before);
        EXPECT_EQ(filesInFolder(), std::set<std::string>{"profile.sqlite"});
    }
}

TEST_F(ProfileStoreTest, AProfileThatCannotBeOpenedIsReportedAndKept) {
    if (geteuid() == 0) {
        // Root may open any file, so a folder in the profile's place stands in for one it cannot.
        std::filesystem::create_directories(path / "inside");
    } else {
        putEntry(path, APP, "A", {1});
        std::filesystem::permissions(path, std::filesystem::perms::none);
    }
    EXPECT_EQ(store.reader().querySize(APP, "A"), std::nullopt);
    std::string problem = store.writeEntries(APP, someEntries);
    EXPECT_THAT(problem, HasSubstr("Cannot save the settings to " + path.string() + ": "));
    EXPECT_THAT(problem, HasSubstr("unable to open database file"));
    if (geteuid() == 0) {
        EXPECT_TRUE(std::filesystem::is_directory(path / "inside"));
    } else {
        std::filesystem::permissions(path, std::filesystem::perms::owner_read);
        EXPECT_EQ(entriesOf(path, APP), (Entries{{"A", {1}}}));
    }
}

TEST(ProfileStoreWithoutHome, ReadsNothingAndRefusesToSaveAnywhere) {
    ProfileStore nowhere{std::filesystem::path{}};
    EXPECT_EQ(nowhere.reader().querySize(APP, "VER"), std::nullopt);
    EXPECT_EQ(nowhere.writeEntries(APP, sameValueEverywhere(1)),
              "Cannot save the settings: there is no home folder to keep them in. Set HOME or "
              "XDG_CONFIG_HOME.");
}

TEST_F(ProfileStoreTest, AFolderThatCannotBeCreatedIsReported) {
    std::filesystem::path config = home.path() / "config";
    std::filesystem::create_directories(config);
    if (geteuid() == 0) {
        // Root may write into any folder, so a file where the folder belongs blocks it instead.
        writeFileBytes(folder, "in the way");
    } else {
        std::filesystem::permissions(
            config, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    }
    std::string problem = store.writeEntries(APP, someEntries);
    EXPECT_THAT(problem, HasSubstr("Cannot save the settings to " + path.string() +
                                   ": cannot create the folder " + folder.string()));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(store.reader().querySize(APP, "A"), std::nullopt);
    std::filesystem::permissions(config, std::filesystem::perms::owner_all);
}

TEST_F(ProfileStoreTest, ASaveThatFailsHalfwayKeepsTheOldValues) {
    executeSql(path,
               "CREATE TABLE profile (application TEXT NOT NULL,"
               " key TEXT NOT NULL CHECK (key <> 'REFUSED'), value BLOB NOT NULL,"
               " PRIMARY KEY (application, key)) WITHOUT ROWID");
    ASSERT_EQ(store.writeEntries(APP, someEntries), "");
    std::vector<ProfileEntry> refused = {{"A", {2}}, {"REFUSED", {3}}};

    std::string problem = store.writeEntries(APP, refused);
    EXPECT_THAT(problem, HasSubstr("Cannot save the settings to " + path.string() + ": "));
    EXPECT_THAT(problem, HasSubstr("CHECK constraint failed"));
    EXPECT_EQ(entriesOf(path, APP), (Entries{{"A", {1}}}));
    EXPECT_EQ(filesInFolder(), std::set<std::string>{"profile.sqlite"});
}

TEST_F(ProfileStoreTest, AnInterruptedSaveReadsAsTheValuesBeforeIt) {
    TemporaryDirectory scratch;
    putEntry(scratch.path() / "profile.sqlite", APP, "A", {1});
    copyInterruptedSave(scratch.path() / "profile.sqlite", folder);
    // Without its journal the file already holds the half-saved value.
    TemporaryDirectory bare;
    std::filesystem::copy_file(path, bare.path() / "profile.sqlite");
    std::uint8_t value = 0;
    ASSERT_EQ(ProfileStore(bare.path() / "profile.sqlite").reader().readData(APP, "A", &value, 1),
              1u);
    ASSERT_EQ(value, 2);

    EXPECT_EQ(store.reader().readData(APP, "A", &value, 1), 1u);
    EXPECT_EQ(value, 1);
    std::vector<ProfileEntry> entries = {{"A", {3}}};
    EXPECT_EQ(store.writeEntries(APP, entries), "");
    EXPECT_EQ(entriesOf(path, APP), (Entries{{"A", {3}}}));
    EXPECT_EQ(filesInFolder(), std::set<std::string>{"profile.sqlite"});
}

TEST_F(ProfileStoreTest, ALeftoverJournalNeverReachesAFileThatIsNoDatabase) {
    TemporaryDirectory scratch;
    putEntry(scratch.path() / "profile.sqlite", APP, "A", {1});
    copyInterruptedSave(scratch.path() / "profile.sqlite", folder);
    writeFileBytes(path, garbage(5000));
    std::string before = fileBytes(path);
    std::string journal = fileBytes(journalOf(path));

    EXPECT_EQ(store.reader().querySize(APP, "A"), std::nullopt);
    EXPECT_THAT(store.writeEntries(APP, someEntries), HasSubstr("file is not a database"));
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(fileBytes(journalOf(path)), journal);
}

TEST_F(ProfileStoreTest, TwoStoresOnOneFileSaveInTurn) {
    ProfileStore other(path);
    for (std::uint8_t round = 0; round < 10; ++round) {
        ProfileStore& writer = round % 2 == 0 ? store : other;
        const ProfileStore& readingStore = round % 2 == 0 ? other : store;
        std::uint8_t value = 0xFF;
        ASSERT_EQ(writer.writeEntries(APP, sameValueEverywhere(round)), "");
        ASSERT_EQ(readingStore.reader().readData(APP, "D", &value, 1), 1u);
        EXPECT_EQ(value, round);
    }
}

TEST_F(ProfileStoreTest, StoresSavingAtTheSameTimeAllSucceedWithWholeSaves) {
    ASSERT_EQ(store.writeEntries(APP, sameValueEverywhere(0)), "");
    std::atomic<int> writersLeft = 2;
    std::vector<std::string> problems[2];
    auto write = [&](int writer) {
        ProfileStore own(path);
        for (int round = 1; round <= 20; ++round) {
            std::string problem = own.writeEntries(
                APP, sameValueEverywhere(static_cast<std::uint8_t>(writer * 100 + round)));
            if (!problem.empty()) {
                problems[writer].push_back(problem);
            }
        }
        --writersLeft;
    };
    std::thread first(write, 0);
    std::thread second(write, 1);
    int missedReads = 0;
    while (writersLeft > 0) {
        missedReads += store.reader().querySize(APP, "A") ? 0 : 1;
    }
    first.join();
    second.join();

    EXPECT_THAT(problems[0], ::testing::IsEmpty());
    EXPECT_THAT(problems[1], ::testing::IsEmpty());
    EXPECT_EQ(missedReads, 0);
    Entries entries = entriesOf(path, APP);
    ASSERT_EQ(entries.size(), 4u);
    for (const auto& [key, value] : entries) {
        EXPECT_EQ(value, entries.front().second) << key;
    }
}

TEST_F(ProfileStoreTest, AReaderSeesOneSaveWhileAnotherTunerSaves) {
    ASSERT_EQ(store.writeEntries(APP, sameValueEverywhere(0)), "");
    std::string problem = "not saved";
    std::thread other;
    {
        ProfileReader reader = store.reader();
        std::uint8_t value = 0xFF;
        ASSERT_EQ(reader.readData(APP, "A", &value, 1), 1u);
        other = std::thread(
            [&] { problem = ProfileStore(path).writeEntries(APP, sameValueEverywhere(5)); });
        // The other save has written its journal and waits for the reader to finish; had the
        // reader no transaction, the save would be through and the journal gone instead.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        while (!std::filesystem::exists(journalOf(path)) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(std::filesystem::exists(journalOf(path)));
        for (const char* key : {"B", "C", "D"}) {
            ASSERT_EQ(reader.readData(APP, key, &value, 1), 1u);
            EXPECT_EQ(value, 0) << key;
        }
    }
    other.join();
    EXPECT_EQ(problem, "");
    for (const auto& [key, value] : entriesOf(path, APP)) {
        EXPECT_EQ(value, Bytes{5}) << key;
    }
}

}  // namespace
