/*
 * Runs one or more tuners on a profile file in a temporary folder and checks what their savers
 * leave there. A tuner loads its state when built, the test then changes that state directly, and
 * saveChanges or saveAtClose brings the change to the file. A fresh load or the raw entries then
 * tell what was stored. The rule under test is that a saver writes what its own tuner changed and
 * leaves other changes alone, unless the file holds no settings it can merge with.
 */
#include "shell/settings_saver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <functional>
#include <list>

#include "support/profile_file.h"
#include "support/recording_message_boxes.h"
#include "support/temporary_directory.h"

namespace {

using ::testing::HasSubstr;

constexpr char APP[] = "ZENTUNE";

// One running tuner: its state as loaded from the profile, and its saver.
struct Tuner {
    explicit Tuner(const std::filesystem::path& path) : store(path) {}

    // Members are built in this order: loading needs store, boxes and state, and the saver needs
    // the use that loading returns.
    ProfileStore store;
    RecordingMessageBoxes boxes;
    TunerState state;
    ProfileUse use = loadSettings(state, store, boxes);
    SettingsSaver saver{state, store, use};
};

// A version 1 profile: presets in slots 1, 2 and 12, 99.10 MHz, volume level 2.
void putVersion1Profile(const std::filesystem::path& path) {
    putEntry(path, APP, "VER", {1, 0, 0, 0});
    // Twelve slots of four bytes, low byte first: slot 11 with 8750 (0x222E) puts 0x2E at byte 44
    // and 0x22 at byte 45.
    Bytes presets(48, 0);
    for (auto [slot, frequency] : {std::pair{0, 10790}, {1, 9910}, {11, 8750}}) {
        presets[4 * slot] = static_cast<std::uint8_t>(frequency);
        presets[4 * slot + 1] = static_cast<std::uint8_t>(frequency >> 8);
    }
    putEntry(path, APP, "PROGRAMMED", presets);
    putEntry(path, APP, "LASTFREQ", {0xB6, 0x26, 0, 0});
    putEntry(path, APP, "VOLUME", {2, 0, 0, 0});
}

// What a tuner starting now would find.
TunerState stored(const std::filesystem::path& path) {
    Tuner next(path);
    EXPECT_TRUE(next.boxes.shown.empty());
    return next.state;
}

struct SavedSettingsSaverTest : testing::Test {
    // Declared before path, which is built from it. The kxtune folder does not exist at first, so
    // its absence later proves that nothing was written.
    TemporaryDirectory home;
    std::filesystem::path path = home.path() / "kxtune" / "profile.sqlite";
};

TEST_F(SavedSettingsSaverTest, TunersSavingInAnyOrderKeepEachOthersChanges) {
    // Each tuner stores a preset of its own; the first also tunes, the second sets the volume,
    // the third overwrites a stored slot and the last one.
    const std::array<std::function<void(TunerState&)>, 3> changes = {
        [](TunerState& s) { s.presets[2] = 8810, s.currentFrequency = 8810; },
        [](TunerState& s) { s.presets[3] = 9530, s.volumeLevel = 1; },
        [](TunerState& s) { s.presets[0] = 10500, s.presets[11] = 10000; },
    };
    const struct {
        const char* name;
        bool seeded;
        PresetTable presets;
    } profiles[] = {
        {"a saved profile", true, {10500, 9910, 8810, 9530, 0, 0, 0, 0, 0, 0, 0, 10000}},
        {"the first run", false, {10500, 0, 8810, 9530, 0, 0, 0, 0, 0, 0, 0, 10000}},
    };
    const struct {
        const char* name;
        bool saveSoon;
    } ways[] = {{"closed", false}, {"saved soon, then closed", true}};
    for (const auto& profile : profiles) {
        for (const auto& way : ways) {
            // next_permutation reaches all six orders only from the sorted one.
            std::array<int, 3> order = {0, 1, 2};
            do {
                SCOPED_TRACE(std::string(profile.name) + ", " + way.name + ", order " +
                             std::to_string(order[0]) + std::to_string(order[1]) +
                             std::to_string(order[2]));
                std::filesystem::remove_all(path.parent_path());
                if (profile.seeded) {
                    putVersion1Profile(path);
                }
                // A list never moves its elements, so the pointers taken below and a saver's hold
                // on its tuner's state stay valid.
                std::list<Tuner> tuners;
                for (const auto& change : changes) {
                    // All three tuners load before the first save, so each holds a view of the
                    // file that the others' saves make out of date.
                    change(tuners.emplace_back(path).state);
                }
                std::vector<Tuner*> byIndex;
                for (Tuner& tuner : tuners) {
                    byIndex.push_back(&tuner);
                }
                if (way.saveSoon) {
                    for (int index : order) {
                        byIndex[index]->saver.saveChanges();
                    }
                }
                for (int index : order) {
                    EXPECT_EQ(byIndex[index]->saver.saveAtClose(), "");
                }
                TunerState found = stored(path);
                EXPECT_EQ(found.presets, profile.presets);
                // One tuner alone changed the frequency and one the volume; the others still hold
                // the values they loaded and must not write them back.
                EXPECT_EQ(found.currentFrequency, 8810u);
                EXPECT_EQ(found.volumeLevel, 1);
            } while (std::next_permutation(order.begin(), order.end()));
        }
    }
}

TEST_F(SavedSettingsSaverTest, ASaveLeavesWhatThisTunerAlreadySavedToOthers) {
    putVersion1Profile(path);
    Tuner first(path);
    Tuner second(path);
    first.state.presets[4] = 9000;
    first.saver.saveChanges();
    EXPECT_EQ(stored(path).presets[4], 9000u);

    // The second stores over the same slot after the first saved it: the first's close, with
    // nothing changed since, must not bring its own value back.
    second.state.presets[4] = 9100;
    second.state.volumeLevel = 0;
    EXPECT_EQ(second.saver.saveAtClose(), "");
    EXPECT_EQ(first.saver.saveAtClose(), "");
    TunerState found = stored(path);
    EXPECT_EQ(found.presets[4], 9100u);
    EXPECT_EQ(found.volumeLevel, 0);
    EXPECT_EQ(found.currentFrequency, 9910u);
}

TEST_F(SavedSettingsSaverTest, OnlyAChangeIsSavedSoon) {
    Tuner tuner(path);
    tuner.saver.saveChanges();
    EXPECT_FALSE(std::filesystem::exists(path.parent_path())) << "a first run saved unchanged";

    // What counts is the value at the time of the save: from 0 to 9910 and back to 0 is no change.
    tuner.state.presets[0] = 9910;
    tuner.state.presets[0] = 0;
    tuner.saver.saveChanges();
    EXPECT_FALSE(std::filesystem::exists(path.parent_path())) << "a change undone was saved";

    tuner.state.volumeLevel = 1;
    tuner.saver.saveChanges();
    // The first real change writes a whole set of entries, not just the volume. The frequency is
    // the default: 0x2E and 0x22 make 0x222E, which is 8750.
    EXPECT_EQ(entriesOf(path, APP), (Entries{
                                        {"LASTFREQ", {0x2E, 0x22, 0, 0}},
                                        {"PROGRAMMED", Bytes(48, 0)},
                                        {"VER", {1, 0, 0, 0}},
                                        {"VOLUME", {1, 0, 0, 0}},
                                    }));
}

TEST_F(SavedSettingsSaverTest, AStoreMadeWhileTheProfileIsLockedIsSavedOnceItIsFree) {
    putVersion1Profile(path);
    Tuner tuner(path);
    std::string before = fileBytes(path);
    sqlite3* holder = openProfileFile(path);
    // The exclusive transaction keeps other connections out of the file until the holder ends it.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    tuner.state.presets[6] = 10310;
    for (int call = 0; call < 20; ++call) {
        tuner.saver.saveChanges();
    }
    EXPECT_THAT(tuner.saver.saveAtClose(), HasSubstr("database is locked"));
    EXPECT_EQ(fileBytes(path), before);

    // Closing the connection rolls its open transaction back and so frees the lock.
    sqlite3_close(holder);
    // However long it backed off, it comes back to the change.
    for (int call = 0; call < 20 && stored(path).presets[6] == 0; ++call) {
        tuner.saver.saveChanges();
    }
    TunerState found = stored(path);
    EXPECT_EQ(found.presets[6], 10310u);
    EXPECT_EQ(found.presets[0], 10790u);
}

TEST_F(SavedSettingsSaverTest, WhatIsNoProfileIsNeverWritten) {
    // A folder of its own, since each case below wipes the one around path.
    TemporaryDirectory elsewhere;
    std::filesystem::path real = elsewhere.path() / "real.sqlite";
    putVersion1Profile(real);
    const struct {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"random bytes", [&] { writeFileBytes(path, std::string(3000, '\x5A')); }},
        {"a table of other columns",
         [&] {
             // The version is right, but the third column is named data where the profile's own is
             // value, so the table must not be taken for a profile.
             executeSql(path,
                        "CREATE TABLE profile (application, key, data);"
                        "INSERT INTO profile VALUES ('ZENTUNE', 'VER', x'01000000')");
         }},
        {"a link to a profile",
         [&] {
             std::filesystem::create_directories(path.parent_path());
             std::filesystem::create_symlink(real, path);
         }},
        {"a FIFO",
         [&] {
             std::filesystem::create_directories(path.parent_path());
             // Opening a FIFO for reading normally waits for a writer, so a saver that simply
             // opened the path could hang here.
             ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
         }},
    };
    std::string realBefore = fileBytes(real);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(path.parent_path());
        c.make();
        // symlink_status tells the kind of the link itself; status would follow it and report the
        // regular file behind.
        std::filesystem::file_type kind = std::filesystem::symlink_status(path).type();
        bool regular = kind == std::filesystem::file_type::regular;
        // Only a regular file is read back: the link's target is compared apart, and reading the
        // FIFO would block.
        std::string before = regular ? fileBytes(path) : "";
        Tuner tuner(path);
        tuner.state.presets[0] = 9910;
        tuner.saver.saveChanges();
        EXPECT_THAT(tuner.saver.saveAtClose(), HasSubstr("Cannot save the settings to "));
        if (regular) {
            EXPECT_EQ(fileBytes(path), before);
        }
        // Also catches a save that puts a new file in place of the link or the FIFO.
        EXPECT_EQ(std::filesystem::symlink_status(path).type(), kind);
        EXPECT_EQ(fileBytes(real), realBefore);
    }
}

TEST_F(SavedSettingsSaverTest, TheMergeKeepsTheStoredLayoutRules) {
    // The seeded presets with the 9000 that each case's tuner stores in slot 2 before it closes.
    const PresetTable storedWithOwnPreset = {10790, 9910, 9000, 0, 0, 0, 0, 0, 0, 0, 0, 8750};
    const struct {
        const char* name;
        const char* meanwhile;  // what another program does to the profile after the load
        PresetTable presets;
        Frequency frequency;
        VolumeLevel volume;
    } cases[] = {
        // Two slots stored: the rest reads as empty and is written so.
        {"a short preset entry",
         "UPDATE profile SET value = x'262A0000B6260000' WHERE key = 'PROGRAMMED'",
         {10790, 9910, 9000},
         9910,
         2},
        // Only the first byte of the volume counts; it is written back as a clean word.
        {"a volume word with more bytes",
         "UPDATE profile SET value = x'01070707' WHERE key = 'VOLUME'", storedWithOwnPreset, 9910,
         1},
        {"a missing frequency", "DELETE FROM profile WHERE key = 'LASTFREQ'", storedWithOwnPreset,
         0, 2},
        // Settings of another layout are replaced by the whole state of this tuner.
        {"another version", "UPDATE profile SET value = x'02000000' WHERE key = 'VER'",
         storedWithOwnPreset, 9910, 2},
        {"no settings left", "DELETE FROM profile", storedWithOwnPreset, 9910, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(path.parent_path());
        putVersion1Profile(path);
        Tuner tuner(path);
        // Runs between load and save, so the tuner's own picture is out of date: with LASTFREQ
        // deleted it still holds 9910, yet 0 is expected, as it never changed the frequency.
        executeSql(path, c.meanwhile);
        tuner.state.presets[2] = 9000;
        EXPECT_EQ(tuner.saver.saveAtClose(), "");
        TunerState found = stored(path);
        EXPECT_EQ(found.presets, c.presets);
        EXPECT_EQ(found.currentFrequency, c.frequency);
        EXPECT_EQ(found.volumeLevel, c.volume);
        // The entries come sorted by key, so VOLUME is the last.
        Bytes volume = entriesOf(path, APP).back().second;
        EXPECT_EQ(volume, (Bytes{c.volume, 0, 0, 0}));
        EXPECT_EQ(entriesOf(path, APP).size(), 4u);
    }
}

}  // namespace
