/*
 * Checks loadSettings and saveSettings against a real profile file. The fixture writes entries
 * straight into the file, loads them through its ProfileStore and looks at the resulting state and
 * the messages shown. The version entry steers everything: version 1 has its values taken as they
 * are, other versions give defaults and a message, and a profile without one gives defaults
 * silently. Saving takes the current state and the state it is compared with. The last tests cover
 * profiles that are damaged, in use by another tuner or closed to the user.
 */
#include "shell/saved_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "settings_messages.h"
#include "support/forked_child.h"
#include "support/profile_file.h"
#include "support/recording_message_boxes.h"
#include "support/temporary_directory.h"

namespace {

using ::testing::HasSubstr;

constexpr char APP[] = "ZENTUNE";

const Bytes VERSION_1 = {0x01, 0x00, 0x00, 0x00};
const PresetTable NO_PRESETS{};
// 10790 in slot 1, 9910 in slot 2 and 8750 in slot 12.
const Bytes STORED_PRESETS = {0x26, 0x2A, 0, 0, 0xB6, 0x26, 0, 0, 0, 0, 0, 0, 0,    0,    0, 0,
                              0,    0,    0, 0, 0,    0,    0, 0, 0, 0, 0, 0, 0,    0,    0, 0,
                              0,    0,    0, 0, 0,    0,    0, 0, 0, 0, 0, 0, 0x2E, 0x22, 0, 0};
const PresetTable PRESETS_AS_STORED = {10790, 9910, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8750};

// Tests that go through several cases share one state and one message list, so they must reset
// both themselves or use a helper that does.
class SavedSettingsTest : public ::testing::Test {
protected:
    void load() { loadSettings(state, store, boxes); }

    // Goes round saveSettings, so that loading is tested with bytes chosen here. Putting a key
    // again replaces its value, which the version tests rely on.
    void put(const char* key, const Bytes& value) { putEntry(path, APP, key, value); }

    // A complete version 1 profile: the presets above, 99.10 MHz and volume level 2.
    void putVersion1Profile() {
        put("VER", VERSION_1);
        put("PROGRAMMED", STORED_PRESETS);
        put("LASTFREQ", {0xB6, 0x26, 0x00, 0x00});
        put("VOLUME", {0x02, 0x00, 0x00, 0x00});
    }

    // Loads and expects these values, taken as stored: no message.
    void expectLoaded(const PresetTable& presets, Frequency frequency, VolumeLevel volumeLevel) {
        // Only the state is reset. Messages are not cleared, so one left by an earlier load in the
        // same test fails the check below.
        state = TunerState{};
        load();
        EXPECT_EQ(state.presets, presets);
        EXPECT_EQ(state.currentFrequency, frequency);
        EXPECT_EQ(state.volumeLevel, volumeLevel);
        EXPECT_TRUE(boxes.shown.empty());
    }

    // Holds only if the presets were zero before the load, since the defaults do not set them.
    void expectDefaultsWithPresetsUntouched() {
        EXPECT_EQ(state.volumeLevel, 3);
        EXPECT_EQ(state.currentFrequency, 8750u);
        EXPECT_EQ(state.presets, NO_PRESETS);
    }

    // The order matters: path is built from home and store from path, and members are initialised
    // in the order they are declared.
    TemporaryDirectory home;
    // The kxtune folder does not exist at first, so tests can see whether something created it,
    // and can remove it to start afresh.
    std::filesystem::path path = home.path() / "kxtune" / "profile.sqlite";
    ProfileStore store{path};
    RecordingMessageBoxes boxes;
    TunerState state;
};

TEST_F(SavedSettingsTest, AFirstRunStartsAtTheDefaultsAndSavesFourEntries) {
    load();
    expectDefaultsWithPresetsUntouched();
    EXPECT_TRUE(boxes.shown.empty());
    // Loading must not leave a folder behind; the save that follows creates it.
    EXPECT_FALSE(std::filesystem::exists(path.parent_path()));

    // The presets equal those of the state compared with, yet they are written too: with no
    // version 1 profile in place, all four entries have to be made.
    EXPECT_EQ(saveSettings(state, TunerState{}, store), "");
    EXPECT_EQ(entriesOf(path, APP), (Entries{
                                        {"LASTFREQ", {0x2E, 0x22, 0x00, 0x00}},
                                        {"PROGRAMMED", Bytes(48, 0)},
                                        {"VER", VERSION_1},
                                        {"VOLUME", {0x03, 0x00, 0x00, 0x00}},
                                    }));
}

TEST_F(SavedSettingsTest, ASaveWritesEveryValueAsLittleEndianWords) {
    state.presets = PRESETS_AS_STORED;
    // Four different bytes show a wrong byte order at once. Slot 3 starts at byte 8, where the
    // expected bytes read D4, C3, B2, A1.
    state.presets[2] = 0xA1B2C3D4;
    state.currentFrequency = 40000;
    state.volumeLevel = 0xFE;
    Bytes presets = STORED_PRESETS;
    presets[8] = 0xD4;
    presets[9] = 0xC3;
    presets[10] = 0xB2;
    presets[11] = 0xA1;

    EXPECT_EQ(saveSettings(state, TunerState{}, store), "");
    EXPECT_EQ(entriesOf(path, APP), (Entries{
                                        {"LASTFREQ", {0x40, 0x9C, 0x00, 0x00}},
                                        {"PROGRAMMED", presets},
                                        {"VER", VERSION_1},
                                        {"VOLUME", {0xFE, 0x00, 0x00, 0x00}},
                                    }));
    TunerState loaded;
    loadSettings(loaded, store, boxes);
    EXPECT_EQ(loaded.presets, state.presets);
    EXPECT_EQ(loaded.currentFrequency, 40000u);
    EXPECT_EQ(loaded.volumeLevel, 0xFE);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(SavedSettingsTest, TheVersionDecidesWhetherTheValuesAreRead) {
    // The version is read from up to four bytes, low byte first, with missing ones as zero. So {1}
    // is 1, {1, 1} is 257, an empty entry is 0, and a fifth byte changes nothing. The last case
    // would be -1 if read as signed, but must count as newer.
    const struct {
        Bytes version;
        std::optional<ShownMessage> message;
    } cases[] = {
        {VERSION_1, std::nullopt},
        {{0x01}, std::nullopt},
        {{0x01, 0x00, 0x00, 0x00, 0x07}, std::nullopt},
        {{}, INVALID_VERSION_MESSAGE},
        {{0x00}, INVALID_VERSION_MESSAGE},
        {{0x00, 0x00, 0x00, 0x00, 0x01}, INVALID_VERSION_MESSAGE},
        {{0x02, 0x00, 0x00, 0x00}, NEWER_VERSION_MESSAGE},
        {{0x01, 0x01}, NEWER_VERSION_MESSAGE},
        {{0x00, 0x00, 0x00, 0x01}, NEWER_VERSION_MESSAGE},
        {{0xFF, 0xFF, 0xFF, 0xFF}, NEWER_VERSION_MESSAGE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.version));
        std::filesystem::remove_all(path.parent_path());
        putVersion1Profile();
        // Replaces the version alone. The other entries stay valid, so finding the defaults proves
        // that the version kept them from being read.
        put("VER", c.version);
        state = TunerState{};
        boxes.shown.clear();

        load();
        if (c.message) {
            expectDefaultsWithPresetsUntouched();
            EXPECT_EQ(boxes.shown, std::vector<ShownMessage>{*c.message});
        } else {
            EXPECT_EQ(state.presets, PRESETS_AS_STORED);
            EXPECT_EQ(state.currentFrequency, 9910u);
            EXPECT_EQ(state.volumeLevel, 2);
            EXPECT_TRUE(boxes.shown.empty());
        }
    }
}

TEST_F(SavedSettingsTest, SettingsOfANewerVersionAreRewrittenAsVersion1) {
    putVersion1Profile();
    put("VER", {0x02, 0x00, 0x00, 0x00});
    load();
    EXPECT_EQ(boxes.shown, std::vector<ShownMessage>{NEWER_VERSION_MESSAGE});
    // The load gave defaults, so this is 8750, level 3 and no presets, not the values in the file.
    const TunerState loaded = state;
    state.presets[0] = 8750;

    // Only the preset changed, yet every entry of the other layout is replaced.
    EXPECT_EQ(saveSettings(state, loaded, store), "");
    // Slot 1 holds 8750, which is 0x222E, and the rest is zero. The 10790 and 9910 stored by the
    // newer version are gone, as are its frequency and volume.
    Bytes presets(48, 0);
    presets[0] = 0x2E;
    presets[1] = 0x22;
    EXPECT_EQ(entriesOf(path, APP), (Entries{
                                        {"LASTFREQ", {0x2E, 0x22, 0x00, 0x00}},
                                        {"PROGRAMMED", presets},
                                        {"VER", VERSION_1},
                                        {"VOLUME", {0x03, 0x00, 0x00, 0x00}},
                                    }));
}

TEST_F(SavedSettingsTest, AMissingEntryLeavesItsValueAtZero) {
    // A missing volume gives 0, not the default level 3: the defaults are not used entry by entry
    // once the version is 1.
    const struct {
        const char* missing;
        PresetTable presets;
        Frequency frequency;
        VolumeLevel volumeLevel;
    } cases[] = {
        {"LASTFREQ", PRESETS_AS_STORED, 0, 2},
        {"VOLUME", PRESETS_AS_STORED, 9910, 0},
        {"PROGRAMMED", NO_PRESETS, 9910, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing);
        std::filesystem::remove_all(path.parent_path());
        putVersion1Profile();
        executeSql(path, std::string("DELETE FROM profile WHERE key = '") + c.missing + "'");
        expectLoaded(c.presets, c.frequency, c.volumeLevel);
    }
}

TEST_F(SavedSettingsTest, ShortAndLongEntriesFillWhatTheyHold) {
    // Ten preset bytes fill two slots and the low half of the third, giving 0x0A09. The frequency
    // bytes 0x10, 0x27 make 0x2710, which is 10000. Of 60 preset bytes the first 48 count, of five
    // frequency bytes the first four, and of the volume just the first.
    const struct {
        const char* name;
        Bytes presets;
        Bytes frequency;
        Bytes volume;
        PresetTable expectedPresets;
        Frequency expectedFrequency;
        VolumeLevel expectedVolume;
    } cases[] = {
        {"ten preset bytes",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         {0x10, 0x27},
         {7, 9, 9, 9},
         {0x04030201, 0x08070605, 0x0A09},
         10000,
         7},
        {"empty entries", {}, {}, {}, NO_PRESETS, 0, 0},
        {"long entries",
         Bytes(60, 0x11),
         {0x01, 0x02, 0x03, 0x04, 0x05},
         {1, 2},
         {0x11111111, 0x11111111, 0x11111111, 0x11111111, 0x11111111, 0x11111111, 0x11111111,
          0x11111111, 0x11111111, 0x11111111, 0x11111111, 0x11111111},
         0x04030201,
         1},
        {"one byte each", {0xFF}, {0x80}, {0xFF}, {0xFF}, 0x80, 0xFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(path.parent_path());
        put("VER", VERSION_1);
        put("PROGRAMMED", c.presets);
        put("LASTFREQ", c.frequency);
        put("VOLUME", c.volume);
        expectLoaded(c.expectedPresets, c.expectedFrequency, c.expectedVolume);
    }
}

TEST_F(SavedSettingsTest, ReadingOverwritesOnlyTheStoredBytes) {
    put("VER", VERSION_1);
    put("PROGRAMMED", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    put("LASTFREQ", {0x10, 0x27});
    // The fill patterns show which bytes were written. Two bytes of slot 3 are stored, so
    // 0xAAAAAAAA becomes 0xAAAA0A09, and the frequency keeps its upper half. No volume is stored,
    // so 0xCC stays.
    state.presets.fill(0xAAAAAAAA);
    state.currentFrequency = 0xBBBBBBBB;
    state.volumeLevel = 0xCC;

    load();
    PresetTable expected;
    expected.fill(0xAAAAAAAA);
    expected[0] = 0x04030201;
    expected[1] = 0x08070605;
    expected[2] = 0xAAAA0A09;
    EXPECT_EQ(state.presets, expected);
    EXPECT_EQ(state.currentFrequency, 0xBBBB2710);
    EXPECT_EQ(state.volumeLevel, 0xCC);
}

TEST_F(SavedSettingsTest, ValuesOutsideTheBandAreTakenAsStored) {
    // These are neither limited to the band nor replaced by 8750; even 0 and the largest 32-bit
    // value come back unchanged.
    const struct {
        Bytes frequency;
        Frequency expected;
    } cases[] = {
        {{0, 0, 0, 0}, 0}, {{0x40, 0x9C, 0, 0}, 40000}, {{0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF}};
    for (const auto& c : cases) {
        std::filesystem::remove_all(path.parent_path());
        putVersion1Profile();
        put("LASTFREQ", c.frequency);
        put("VOLUME", {7, 0, 0, 0});
        state = TunerState{};

        load();
        EXPECT_EQ(state.currentFrequency, c.expected);
        EXPECT_EQ(state.volumeLevel, 7);
    }
}

TEST_F(SavedSettingsTest, AProfileThatCannotBeReadGivesTheDefaultsAndIsNotOverwritten) {
    TemporaryDirectory scratch;
    // Built outside the tested path, so that half of a genuine profile can be used as a damaged
    // one.
    std::filesystem::path real = scratch.path() / "profile.sqlite";
    putEntry(real, APP, "VER", VERSION_1);
    putEntry(real, APP, "PROGRAMMED", STORED_PRESETS);
    std::string profile = fileBytes(real);
    // A fixed seed gives the same garbage on each run.
    std::mt19937 random(3);
    std::string garbage(4096, '\0');
    for (char& byte : garbage) {
        byte = static_cast<char>(random());
    }
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"random bytes", garbage},
        {"truncated profile", profile.substr(0, profile.size() / 2)},
    };
    // Expects a silent load with defaults, then a save that fails with a message and leaves the
    // file byte for byte as it was. If the save went through, it would replace a profile that
    // might still be recovered.
    auto check = [&] {
        std::string before = fileBytes(path);
        state = TunerState{};
        load();
        expectDefaultsWithPresetsUntouched();
        EXPECT_TRUE(boxes.shown.empty());
        // Gives the save a real change, so that it cannot succeed just by having nothing to write.
        state.presets[0] = 9910;
        // Just the start of the message is compared, since the reason after the colon depends on
        // the kind of damage.
        EXPECT_THAT(saveSettings(state, TunerState{}, store),
                    HasSubstr("Cannot save the settings to " + path.string() + ": "));
        EXPECT_EQ(fileBytes(path), before);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFileBytes(path, c.bytes);
        check();
    }
    SCOPED_TRACE("other columns");
    // The truncated profile must go first, or the SQL below would run against a broken database.
    std::filesystem::remove(path);
    // This is a sound SQLite file, and it even holds a version 1 entry, but under column names the
    // settings do not use.
    executeSql(path,
               "CREATE TABLE profile (application, key, data);"
               "INSERT INTO profile VALUES ('ZENTUNE', 'VER', x'01000000')");
    check();
}

TEST_F(SavedSettingsTest, AnotherTunerSavesWhileTheMessageWaitsForTheUser) {
    TunerState other;
    other.currentFrequency = 9910;
    for (Bytes version : {Bytes{0, 0, 0, 0}, Bytes{2, 0, 0, 0}}) {
        SCOPED_TRACE(::testing::PrintToString(version));
        std::filesystem::remove_all(path.parent_path());
        putVersion1Profile();
        put("VER", version);
        // A successful save returns an empty string, so this starting text tells a callback that
        // never ran from one that succeeded.
        std::string otherSave = "not tried";
        // Runs in the middle of load, while the message is up. The other save works only if the
        // loader no longer holds the database locked at that point.
        boxes.whileShown = [&] {
            ProfileStore otherStore(path);
            otherSave = saveSettings(other, TunerState{}, otherStore);
        };
        load();
        EXPECT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(otherSave, "");
        // Each round expects exactly one message.
        boxes.shown.clear();
    }
}

TEST_F(SavedSettingsTest, AProfileTheUserCannotReadIsToldAndLeftAlone) {
    using std::filesystem::perms;
    const perms open = perms::owner_all | perms::others_read | perms::others_exec;
    const struct {
        const char* name;
        perms folder;
        perms file;
    } cases[] = {
        {"a file the user may not read", open, perms::owner_write},
        {"a folder the user may not look into", perms::none, perms::owner_read},
    };
    // The child gives up its privileges and still has to pass through this folder to reach the
    // profile, so others get the right to enter it.
    std::filesystem::permissions(home.path(), perms::owner_all | perms::others_exec);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(path.parent_path());
        putVersion1Profile();
        std::string before = fileBytes(path);
        // The file comes before its folder: once the folder is closed, an ordinary user could no
        // longer reach the file to change it.
        std::filesystem::permissions(path, c.file);
        std::filesystem::permissions(path.parent_path(), c.folder);
        // Root may read files whatever their permissions say, so the load runs in a child that
        // drops that right while the test itself keeps it. State and messages changed in the child
        // do not reach this process, which is why they come back as text.
        std::string outcome = inChildProcess([&]() -> std::string {
            if (!becomeUnprivileged()) {
                // Matches no expected outcome, so the test fails instead of passing without having
                // checked the permissions.
                return "still root";
            }
            load();
            std::string seen = std::to_string(state.currentFrequency) + " " +
                               std::to_string(state.volumeLevel) + "\n";
            for (const ShownMessage& message : boxes.shown) {
                seen += message.title + ": " + message.text + "\n";
            }
            return seen;
        });
        EXPECT_EQ(outcome, "8750 3\nNorvik/KX FM Radio Card: Cannot read the settings from " +
                               path.string() +
                               ": unable to open database file (Permission denied). The tuner "
                               "starts with the default settings and leaves the saved ones as "
                               "they are.\n");
        // Opens the folder first and then the file, the reverse of closing them. Both must be
        // readable again for the comparison below, and the folder open for the next round to
        // remove it.
        std::filesystem::permissions(path.parent_path(), open);
        std::filesystem::permissions(path, perms::owner_read | perms::owner_write);
        EXPECT_EQ(fileBytes(path), before);
    }
}

}  // namespace
