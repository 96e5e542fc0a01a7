/*
 * Drives the profile store against real SQLite files in a temporary folder. Tests put a file,
 * link, journal or permission in place, read and save through the store, then look at the outcome
 * by other means: the raw bytes, the folder's listing, or a separate SQL connection. Two promises
 * run through them: a save takes effect whole or leaves the old values, and something that is not
 * a usable profile is reported and left as it was. Concurrency is tested with threads, while a
 * full disk and lost privileges are tried in a child process.
 */
#include "shell/profile_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <thread>

#include "support/forked_child.h"
#include "support/profile_file.h"
#include "support/temporary_directory.h"

namespace {

using ::testing::HasSubstr;

// The SQL texts below spell this name out as 'ZENTUNE', so the two must change together.
constexpr char APP[] = "ZENTUNE";

// Byte i is i * 7 + 1 modulo 256: 1, 8, 15, 22 and so on. A shorter pattern is the beginning of a
// longer one, so pattern(4) is what reading 4 bytes of a 48-byte value must give.
Bytes pattern(std::size_t length) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    return bytes;
}

std::string garbage(std::size_t length) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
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

// SQLite puts its rollback journal beside the database under this name, and looks for it there
// when the database is next opened and read.
std::filesystem::path journalOf(const std::filesystem::path& profile) {
    return profile.string() + "-journal";
}

// Copies the profile into `into` as a crash in the middle of a save would leave it: the new value
// 2 of "A" already in the file, the old value in the journal beside it.
void copyInterruptedSave(const std::filesystem::path& profile, const std::filesystem::path& into) {
    sqlite3* connection = openProfileFile(profile);
    // The change sits in an open transaction, so up to the flush below it may exist in this
    // connection's page cache alone.
    ASSERT_EQ(sqlite3_exec(connection,
                           "BEGIN IMMEDIATE; UPDATE profile SET value = x'02' WHERE key = 'A'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Writes the changed page to the file without committing; SQLite secures the old page in the
    // journal first. Without this step the copied file would still hold the old value and there
    // would be nothing to recover.
    ASSERT_EQ(sqlite3_db_cacheflush(connection), SQLITE_OK);
    std::filesystem::create_directories(into);
    // Both copies are taken while the transaction is open, because ending it removes the journal.
    // The copied journal must carry the copied database's name, or SQLite would not connect the
    // two.
    std::filesystem::copy_file(profile, into / profile.filename());
    std::filesystem::copy_file(journalOf(profile), journalOf(into / profile.filename()));
    sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(connection);
}

// Each test gets a fresh fixture. The members are initialised from one another, so their order
// matters: the folder needs the home, the path needs the folder and the store needs the path.
// Nothing here creates the folder; a test's own setup or the store's first save does that.
class ProfileStoreTest : public ::testing::Test {
protected:
    // Compared with the profile's name alone, this shows that no journal or temporary file stayed
    // behind. It throws if the folder does not exist, so it is for use once something has been put
    // there.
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
    // The nines are a marker: if a failed read touched the buffer, even to clear it, the
    // comparison below would show it.
    std::array<std::uint8_t, 4> destination = {9, 9, 9, 9};
    EXPECT_EQ(store.reader().querySize(APP, "VER"), std::nullopt);
    EXPECT_EQ(store.reader().readData(APP, "VER", destination.data(), destination.size()),
              std::nullopt);
    EXPECT_EQ(destination, (std::array<std::uint8_t, 4>{9, 9, 9, 9}));
    // Looks at the parent of the profile's folder, so a read that created just the outer level
    // would be caught too.
    EXPECT_FALSE(std::filesystem::exists(home.path() / "config"));
}

TEST_F(ProfileStoreTest, ReadsAtMostTheAskedLengthAndLeavesTheRestAlone) {
    const std::size_t lengths[] = {0, 1, 4, 48, 100000};
    const std::size_t limits[] = {0, 1, 4, 48, 100008};
    // Lengths cover an empty value, small ones and one far larger than a database page, which
    // SQLite has to spread over several pages.
    for (std::size_t length : lengths) {
        putEntry(path, APP, "K" + std::to_string(length), pattern(length));
    }
    for (std::size_t length : lengths) {
        for (std::size_t limit : limits) {
            std::string key = "K" + std::to_string(length);
            std::size_t copied = std::min(length, limit);
            // Eight guard bytes follow the permitted length. With 48 bytes stored and 4 asked for,
            // the result is 1, 8, 15, 22 and then eight times 0xAA; with 4 stored and 48 asked
            // for, 52 bytes of 0xAA follow the value.
            Bytes destination(limit + 8, 0xAA);
            Bytes expected = pattern(copied);
            expected.resize(destination.size(), 0xAA);

            // The size reported is that of the stored value, whatever limit the read below it
            // uses.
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
    // Keys are compared with their case, so LASTFREQ is not found under its lower-case spelling.
    EXPECT_EQ(store.reader().querySize(APP, "lastfreq"), std::nullopt);
}

TEST_F(ProfileStoreTest, ValuesStoredAsTextOrNumbersReadAsTheirBytes) {
    executeSql(path, PROFILE_SCHEMA);
    // The values go in as SQL text, an integer and a real. They must read as their written form:
    // 40000 gives the five characters "40000", not the bytes of a machine integer.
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
    // This table has no primary key and allows NULL, so a save cannot count on a key conflict to
    // replace a row.
    executeSql(path,
               "CREATE TABLE profile (application, key, value);"
               "INSERT INTO profile VALUES ('ZENTUNE', 'A', NULL)");
    // A NULL value is an entry of size 0, which differs from the nullopt of an absent entry.
    EXPECT_EQ(store.reader().querySize(APP, "A"), 0u);

    std::vector<ProfileEntry> first = {{"A", {1}}};
    std::vector<ProfileEntry> second = {{"A", {2}}};
    EXPECT_EQ(store.writeEntries(APP, first), "");
    EXPECT_EQ(store.writeEntries(APP, second), "");
    // Exactly one row remains after two saves: the NULL row and the first save's value were both
    // replaced, not added to.
    EXPECT_EQ(entriesOf(path, APP), (Entries{{"A", {2}}}));
}

TEST_F(ProfileStoreTest, SavesReplaceTheirOwnEntriesAndKeepTheOthers) {
    putEntry(path, "OTHER", "A", {7});
    std::vector<ProfileEntry> first = {{"A", {1, 2, 3}}, {"B", {}}, {"C", {0, 0xFF}}};
    // Names A alone, so B and C must survive although they belong to the same application.
    std::vector<ProfileEntry> second = {{"A", {9}}};
    ASSERT_EQ(store.writeEntries(APP, first), "");
    ASSERT_EQ(store.writeEntries(APP, second), "");

    EXPECT_EQ(entriesOf(path, APP), (Entries{{"A", {9}}, {"B", {}}, {"C", {0, 0xFF}}}));
    EXPECT_EQ(entriesOf(path, "OTHER"), (Entries{{"A", {7}}}));
    EXPECT_EQ(store.reader().querySize(APP, "B"), 0u);
    // One distinct type means that the empty value of B was stored as a blob too. An empty vector
    // may have a null data pointer, and SQLite binds a null pointer as NULL rather than as an
    // empty blob.
    EXPECT_EQ(queryTexts(path, "SELECT DISTINCT typeof(value) FROM profile"),
              std::vector<std::string>{"blob"});
}

TEST_F(ProfileStoreTest, TheFirstSaveCreatesPrivateFoldersAndTheTable) {
    ASSERT_EQ(store.writeEntries(APP, someEntries), "");
    for (const auto& created : {home.path() / "config", folder}) {
        // Compared for equality, so any permission for group or others fails, in the outer folder
        // as well as the inner one.
        EXPECT_EQ(std::filesystem::status(created).permissions(), std::filesystem::perms::owner_all)
            << created;
    }
    // SQLite keeps the text of a declaration much as it was given, so even a change of line breaks
    // in the store's schema shows up here.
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
    // SQLite takes a file of zero length for a new, empty database, so it is not an error to save
    // into it.
    writeFileBytes(path, "");
    EXPECT_EQ(store.reader().querySize(APP, "A"), std::nullopt);
    EXPECT_EQ(store.writeEntries(APP, someEntries), "");
    EXPECT_EQ(entriesOf(path, APP), (Entries{{"A", {1}}}));
}

TEST_F(ProfileStoreTest, ADatabaseWithoutTheTableGetsItAndKeepsTheRest) {
    // Another table's contents show that the save adds to the database instead of starting it
    // afresh.
    executeSql(path, "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('kept')");
    EXPECT_EQ(store.reader().querySize(APP, "A"), std::nullopt);
    EXPECT_EQ(store.writeEntries(APP, someEntries), "");
    EXPECT_EQ(entriesOf(path, APP), (Entries{{"A", {1}}}));
    EXPECT_EQ(queryTexts(path, "SELECT text FROM notes"), std::vector<std::string>{"kept"});
}

TEST_F(ProfileStoreTest, AFileThatIsNoProfileIsNeverChanged) {
    TemporaryDirectory scratch;
    // The damaged files are made from this sound profile, built outside the folder under test. Its
    // four values of 48 bytes give the cuts below something to damage.
    std::filesystem::path real = scratch.path() / "real.sqlite";
    for (const char* key : {"VER", "PROGRAMMED", "LASTFREQ", "VOLUME"}) {
        putEntry(real, APP, key, pattern(48));
    }
    std::string profile = fileBytes(real);
    // The inner function holds its own copy of the bytes, since it runs in the loop below, long
    // after this call has returned.
    auto contents = [](std::string bytes) {
        return [bytes](const std::filesystem::path& at) { writeFileBytes(at, bytes); };
    };
    auto database = [](const char* sql) {
        return [sql](const std::filesystem::path& at) { executeSql(at, sql); };
    };
    // Changes the stored declaration to a descending key but leaves the rows in ascending order,
    // so the schema and the data contradict each other while each page on its own is still well
    // formed.
    auto reordered = [&profile](const std::filesystem::path& at) {
        writeFileBytes(at, profile);
        executeSql(at,
                   "PRAGMA writable_schema = ON;"
                   "UPDATE sqlite_master SET sql = replace(sql, 'PRIMARY KEY (application, key)',"
                   " 'PRIMARY KEY (application, key DESC)') WHERE name = 'profile'");
    };
    // The view counts up from 1 and waits for 0, so a query that ran it would not come back. The
    // reads in the loop must therefore give up on it, not just the save.
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        // A part of the message is enough here, as the rest of the wording comes from SQLite in
        // several cases.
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
        // Only a full integrity check sees this damage; a save would add a second row per key.
        {"rows out of key order", reordered, "malformed"},
        {"a view over an endless query",
         database("CREATE VIEW profile (application, key, value) AS "
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                  "SELECT 'ZENTUNE', 'VER', x'01000000' FROM n WHERE i = 0"),
         "its profile is a view, not a table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case away entirely, including any journal, so that one case cannot
        // influence the next.
        std::filesystem::remove_all(folder);
        c.make(path);
        std::string before = fileBytes(path);
        std::array<std::uint8_t, 4> destination = {9, 9, 9, 9};

        EXPECT_EQ(store.reader().querySize(APP, "VER"), std::nullopt);
        EXPECT_EQ(store.reader().readData(APP, "VER", destination.data(), 4), std::nullopt);
        EXPECT_EQ(destination, (std::array<std::uint8_t, 4>{9, 9, 9, 9}));
        std::string problem = store.writeEntries(APP, someEntries);
        // The message names the file first and the reason after it; both are checked, since the
        // reason alone would not tell the user which file to look at.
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
        // The entry is written before the permissions go, so that there is a value whose survival
        // can be checked at the end.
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
        // Reading is allowed again so that the check can open the file; the save had to fail while
        // no permission was set.
        std::filesystem::permissions(path, std::filesystem::perms::owner_read);
        EXPECT_EQ(entriesOf(path, APP), (Entries{{"A", {1}}}));
    }
}

// Needs no fixture, since an empty path gives the store no place to look. Reading counts as
// finding no entry, while saving must say what the user can set to get a place.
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
        // Without write permission the folder can still be entered and listed, but nothing can be
        // created in it.
        std::filesystem::permissions(
            config, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    }
    std::string problem = store.writeEntries(APP, someEntries);
    EXPECT_THAT(problem, HasSubstr("Cannot save the settings to " + path.string() +
                                   ": cannot create the folder " + folder.string()));
    // When a file stands where the folder belongs, a path below it counts as not existing, so this
    // check holds in both branches.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(store.reader().querySize(APP, "A"), std::nullopt);
    // Gives the owner write access back, so that the temporary folder can be cleared out
    // afterwards.
    std::filesystem::permissions(config, std::filesystem::perms::owner_all);
}

TEST_F(ProfileStoreTest, ASaveThatFailsHalfwayKeepsTheOldValues) {
    // The table itself refuses one key, which makes a save fail on that entry and not at its
    // beginning.
    executeSql(path,
               "CREATE TABLE profile (application TEXT NOT NULL,"
               " key TEXT NOT NULL CHECK (key <> 'REFUSED'), value BLOB NOT NULL,"
               " PRIMARY KEY (application, key)) WITHOUT ROWID");
    ASSERT_EQ(store.writeEntries(APP, someEntries), "");
    // A comes before the refused key, so a save that goes through the list in order has already
    // written the 2 when it fails. Finding 1 afterwards shows that the whole transaction was
    // undone.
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
    // Only the database is copied here, not its journal. Reading 2 from it proves that the setup
    // really holds a half-finished save; otherwise the 1 read below could be a value that had not
    // been changed at all.
    std::filesystem::copy_file(path, bare.path() / "profile.sqlite");
    std::uint8_t value = 0;
    ASSERT_EQ(ProfileStore(bare.path() / "profile.sqlite").reader().readData(APP, "A", &value, 1),
              1u);
    ASSERT_EQ(value, 2);

    // Here the journal lies beside the file, so opening it for this read has to put the old page
    // back first.
    EXPECT_EQ(store.reader().readData(APP, "A", &value, 1), 1u);
    EXPECT_EQ(value, 1);
    std::vector<ProfileEntry> entries = {{"A", {3}}};
    EXPECT_EQ(store.writeEntries(APP, entries), "");
    EXPECT_EQ(entriesOf(path, APP), (Entries{{"A", {3}}}));
    // The journal has been used up by now. Were it left there, a later open could lay the old
    // value over the one just saved.
    EXPECT_EQ(filesInFolder(), std::set<std::string>{"profile.sqlite"});
}

TEST_F(ProfileStoreTest, ALeftoverJournalNeverReachesAFileThatIsNoDatabase) {
    TemporaryDirectory scratch;
    putEntry(scratch.path() / "profile.sqlite", APP, "A", {1});
    copyInterruptedSave(scratch.path() / "profile.sqlite", folder);
    // The journal still belongs to the database that stood here. Played back, it would write old
    // pages into this unrelated file, so the bytes of both are compared.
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
    // The stores swap roles each round and stay open throughout, so one that kept an old value in
    // memory would be caught by the other's next save.
    for (std::uint8_t round = 0; round < 10; ++round) {
        ProfileStore& writer = round % 2 == 0 ? store : other;
        const ProfileStore& readingStore = round % 2 == 0 ? other : store;
        // Lies outside the values 0 to 9 that are saved, so a buffer left unfilled cannot pass for
        // a result.
        std::uint8_t value = 0xFF;
        ASSERT_EQ(writer.writeEntries(APP, sameValueEverywhere(round)), "");
        ASSERT_EQ(readingStore.reader().readData(APP, "D", &value, 1), 1u);
        EXPECT_EQ(value, round);
    }
}

TEST_F(ProfileStoreTest, StoresSavingAtTheSameTimeAllSucceedWithWholeSaves) {
    // Gives the reading loop an entry to find from the start; without it, a read before the first
    // save would count as missed.
    ASSERT_EQ(store.writeEntries(APP, sameValueEverywhere(0)), "");
    std::atomic<int> writersLeft = 2;
    // Each writer adds to its own list and the lists are read after both threads are joined, so
    // they need no lock.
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
    // Reads go on for as long as either writer is busy, so they meet saves in progress; being
    // locked out for a moment must not look like an absent entry.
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
    // Which writer comes last is open, so the four values are compared with one another and not
    // with a fixed number.
    for (const auto& [key, value] : entries) {
        EXPECT_EQ(value, entries.front().second) << key;
    }
}

TEST_F(ProfileStoreTest, AReaderSeesOneSaveWhileAnotherTunerSaves) {
    ASSERT_EQ(store.writeEntries(APP, sameValueEverywhere(0)), "");
    // Differs from the empty text of success, so a save that did not run cannot be taken for one
    // that did.
    std::string problem = "not saved";
    // Declared outside the block because the join has to wait until the reader is gone: the save
    // waits for the reader, so joining inside would have each side waiting for the other.
    std::thread other;
    {
        ProfileReader reader = store.reader();
        std::uint8_t value = 0xFF;
        // This first read fixes what the reader sees; the keys read later must come from the same
        // save.
        ASSERT_EQ(reader.readData(APP, "A", &value, 1), 1u);
        other = std::thread(
            [&] { problem = ProfileStore(path).writeEntries(APP, sameValueEverywhere(5)); });
        // The other save has written its journal and waits for the reader to finish; had the
        // reader no transaction, the save would be through and the journal gone instead.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        // Waiting for the journal proves that the other save is under way before the remaining
        // keys are read. The deadline turns a save that does not get there into a failed check,
        // not an endless wait.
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
    // The join also makes it sound to read the message that the other thread wrote.
    other.join();
    EXPECT_EQ(problem, "");
    for (const auto& [key, value] : entriesOf(path, APP)) {
        EXPECT_EQ(value, Bytes{5}) << key;
    }
}

// What stands at a path, without following a link: its type, where a link points, the size and
// a digest of a regular file's bytes.
std::string describeEntry(const std::filesystem::path& at) {
    struct stat status {};
    // lstat looks at the link itself, so a dangling link is still described as a link. An absent
    // path gets a text of its own, which lets a test check that nothing appeared there.
    if (::lstat(at.c_str(), &status) != 0) {
        return "nothing";
    }
    if (S_ISLNK(status.st_mode)) {
        return "link to " + std::filesystem::read_symlink(at).string();
    }
    if (S_ISREG(status.st_mode)) {
        std::string bytes = fileBytes(at);
        return "file of " + std::to_string(bytes.size()) + " bytes, digest " +
               std::to_string(std::hash<std::string>{}(bytes));
    }
    // A FIFO or a device is told by its type bits alone; opening it to read could block or give no
    // end.
    return "type " + std::to_string(status.st_mode & S_IFMT);
}

TEST_F(ProfileStoreTest, OnlyARegularFileServesAsTheProfile) {
    TemporaryDirectory elsewhere;
    std::filesystem::path target = elsewhere.path() / "target";
    auto linkTo = [&](std::filesystem::path to, std::function<void()> makeTarget) {
        // The link's target and the function that makes it are held by value, as the arguments are
        // gone by the time a case is run.
        return [this, to, makeTarget] {
            makeTarget();
            std::filesystem::create_directories(folder);
            std::filesystem::create_symlink(to, path);
        };
    };
    const struct {
        const char* name;
        std::function<void()> make;
        // For /dev/null this is the name a journal would get if the link were followed, which must
        // still be absent after the save.
        std::filesystem::path untouched;  // besides the profile's own place
        const char* kind;
    } cases[] = {
        {"a link to an empty file", linkTo(target, [&] { writeFileBytes(target, ""); }), target,
         "symbolic link"},
        {"a link to another program's database",
         linkTo(target,
                [&] {
                    executeSql(target,
                               "CREATE TABLE notes (text); INSERT INTO notes "
                               "VALUES ('theirs')");
                }),
         target, "symbolic link"},
        {"a link to a profile", linkTo(target, [&] { putEntry(target, APP, "A", {7}); }), target,
         "symbolic link"},
        {"a dangling link", linkTo(target, [] {}), target, "symbolic link"},
        {"a link to /dev/null", linkTo("/dev/null", [] {}), "/dev/null-journal", "symbolic link"},
        {"a FIFO",
         [&] {
             std::filesystem::create_directories(folder);
             ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
         },
         target, "FIFO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder);
        // Removing the folder removes the link but not what it points to, so the target has to be
        // cleared separately.
        std::filesystem::remove_all(target);
        c.make();
        // Described after the setup and before the store is used, so that any difference later is
        // the store's doing.
        std::string before = describeEntry(path);
        std::string beforeElsewhere = describeEntry(c.untouched);
        std::set<std::string> files = filesInFolder();

        EXPECT_EQ(store.reader().querySize(APP, "A"), std::nullopt);
        std::string problem = store.writeEntries(APP, someEntries);
        // Compared in full, so the message must name the kind of thing found at the path.
        EXPECT_EQ(problem, "Cannot save the settings to " + path.string() +
                               ": unable to open database file (it is a " + c.kind +
                               ", not a regular file).");
        EXPECT_EQ(describeEntry(path), before);
        EXPECT_EQ(describeEntry(c.untouched), beforeElsewhere);
        EXPECT_EQ(filesInFolder(), files);
    }
}

TEST_F(ProfileStoreTest, AProfileInALinkedFolderServes) {
    TemporaryDirectory elsewhere;
    std::filesystem::create_directories(folder.parent_path());
    // Here the link stands for the folder and not for the profile, which is what separates this
    // from the refused cases before it.
    std::filesystem::create_symlink(elsewhere.path(), folder);
    ASSERT_EQ(store.writeEntries(APP, someEntries), "");
    EXPECT_EQ(store.reader().querySize(APP, "A"), 1u);
    EXPECT_EQ(entriesOf(elsewhere.path() / "profile.sqlite", APP), (Entries{{"A", {1}}}));
}

TEST_F(ProfileStoreTest, ASaveThatWouldNeverEndIsCutShortAndChangesNothing) {
    // Stored before the trigger exists, since afterwards an insert made by the setup would run
    // into it as well.
    putEntry(path, APP, "A", {1});
    executeSql(path,
               "CREATE TRIGGER endless AFTER INSERT ON profile BEGIN SELECT count(*) FROM ("
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM n);"
               " END");
    std::string before = fileBytes(path);
    std::vector<ProfileEntry> entries = {{"A", {2}}};
    EXPECT_EQ(store.writeEntries(APP, entries),
              "Cannot save the settings to " + path.string() +
                  ": it asks for far more work than a profile needs.");
    // The save was stopped inside a statement, so unchanged bytes mean that the entry itself was
    // rolled back along with the trigger's work.
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(filesInFolder(), std::set<std::string>{"profile.sqlite"});
}

// What the tree below `top` holds, one name per line, folders ending in a slash.
std::string treeBelow(const std::filesystem::path& top) {
    // Sorted by the set, because the order in which a folder is walked is not specified and the
    // text is compared as a whole.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
        names.insert(std::filesystem::relative(entry.path(), top).string() +
                     (entry.is_directory() ? "/" : ""));
    }
    std::string text;
    for (const std::string& name : names) {
        text += name + "\n";
    }
    return text;
}

TEST_F(ProfileStoreTest, AFirstSaveOnAFullDiskLeavesNothingBehind) {
    // Mounting in a child with its own mount namespace keeps the small file system away from this
    // process; it disappears with the child, so the tree has to be listed there and returned as
    // text.
    std::string outcome = inChildProcess([&]() -> std::string {
        // A small file system of the child's own, filled to the last byte.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", home.path().c_str(), "tmpfs", 0, "size=64k") != 0) {
            return "no file system of our own";
        }
        {
            // Writes 4096 bytes at a time until a write fails; 64 KB hold at most 16 such blocks.
            // The inner scope closes the file before the save is tried.
            std::ofstream filler(home.path() / "filler", std::ios::binary);
            std::string block(4096, 'x');
            while (filler.write(block.data(), block.size())) {
            }
        }
        std::string problem = store.writeEntries(APP, someEntries);
        return problem + "\n" + treeBelow(home.path());
    });
    if (outcome == "no file system of our own") {
        // Having no right to mount says nothing about the store, so the test is skipped and not
        // failed.
        GTEST_SKIP() << "mounting a small file system needs root";
    }
    EXPECT_THAT(outcome, HasSubstr("Cannot save the settings to " + path.string() + ": "));
    // The message's full stop is followed by the listing, which must hold the filler alone. A
    // folder left behind would appear as "config/" ahead of it.
    EXPECT_THAT(outcome, ::testing::EndsWith(".\nfiller\n"));
}

TEST_F(ProfileStoreTest, AFolderTheUserCannotWriteIsReportedAsSuch) {
    std::filesystem::create_directories(folder);
    using std::filesystem::perms;
    // Open to look into for everyone, the profile's own folder closed to writing.
    const perms readable =
        perms::owner_read | perms::owner_exec | perms::others_read | perms::others_exec;
    // The outer folders must let other users through; otherwise the save would fail on the way and
    // not at the folder under test.
    std::filesystem::permissions(home.path(), readable | perms::owner_write);
    std::filesystem::permissions(folder.parent_path(), readable | perms::owner_write);
    // Closed to the owner too, so the result is the same when the tests are run by an ordinary
    // user.
    std::filesystem::permissions(folder, readable);
    std::string problem = inChildProcess([&]() -> std::string {
        // Privileges are dropped in the child alone, so this process keeps its own. The text
        // "still root" fails the comparison below, so a save made with root's rights cannot pass.
        return becomeUnprivileged() ? store.writeEntries(APP, someEntries) : "still root";
    });
    EXPECT_EQ(problem, "Cannot save the settings to " + path.string() +
                           ": unable to open database file (Permission denied).");
    EXPECT_TRUE(filesInFolder().empty());
}

}  // namespace
