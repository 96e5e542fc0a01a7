/*
 * Checks the stored form of preset names and how several tuners share it in one profile. The first
 * test works on bytes alone: encode, decode and damaged input. The others use SavedPresetNames,
 * which is loaded first and then given whole tables to keep; what it writes depends on how a table
 * differs from the one it last knew. Load reports no failure, while keep returns an error text
 * that is empty on success.
 */
#include "shell/saved_preset_names.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temporary_directory.h"

namespace {

PresetNameTable sample() {
    PresetNameTable names;
    names[0] = {8810, "KX 88.10"};
    // The explicit length of 5 keeps the zero byte and the newline after it; without it the string
    // would end at the zero.
    names[1] = {9150, std::string("<b>\0\n", 5)};
    names[4] = {10800, ""};
    names[11] = {9910, "JAZZLINE"};
    return names;
}

std::vector<std::uint8_t> withByte(std::vector<std::uint8_t> bytes, std::size_t at,
                                   std::uint8_t value) {
    bytes[at] = value;
    return bytes;
}

}  // namespace

TEST(SavedPresetNames, TheStoredFormReadsBackAndBadBytesReadAsNoNames) {
    std::vector<std::uint8_t> good = encodePresetNames(sample());
    EXPECT_EQ(decodePresetNames(good), sample());
    // Version, then preset 1: 88.10 little-endian, eight letters.
    ASSERT_GE(good.size(), 6u);
    EXPECT_EQ((std::vector<std::uint8_t>(good.begin(), good.begin() + 6)),
              (std::vector<std::uint8_t>{1, 0x6A, 0x22, 0, 0, 8}));

    std::vector<std::uint8_t> trailing = good;
    trailing.push_back(0);
    // One byte more than the longest form: a version byte, then twelve presets of 4 frequency
    // bytes, 1 length byte and 255 letters.
    std::vector<std::uint8_t> tooLong(1 + 12 * 260 + 1, 0);
    tooLong[0] = 1;
    // Byte 0 is the version and byte 5 the length of the first name. Three bytes end halfway
    // through the first frequency. One fault anywhere must empty the whole table, including names
    // that came before it.
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } bad[] = {
        {"nothing", {}},
        {"another version", withByte(good, 0, 2)},
        {"cut in a frequency", std::vector<std::uint8_t>(good.begin(), good.begin() + 3)},
        {"cut in a name", std::vector<std::uint8_t>(good.begin(), good.end() - 3)},
        {"a length past the end", withByte(good, 5, 255)},
        {"a byte after the last name", trailing},
        {"longer than any names", tooLong},
    };
    for (const auto& c : bad) {
        EXPECT_EQ(decodePresetNames(c.bytes), PresetNameTable{}) << c.what;
    }

    // A name longer than its length byte can say is cut, not lost.
    PresetNameTable longName;
    longName[2] = {9530, std::string(300, 'W')};
    EXPECT_EQ(decodePresetNames(encodePresetNames(longName))[2].name, std::string(255, 'W'));
}

// Two tuners side by side: each writes only the names it changed, and the described entries
// are never written.
TEST(SavedPresetNames, KeptNamesComeBackAndOtherTunersNamesStay) {
    TemporaryDirectory folder;
    ProfileStore profile(folder.path() / "profile.sqlite");
    SavedPresetNames first(profile);
    SavedPresetNames second(profile);
    EXPECT_EQ(first.load(), PresetNameTable{});
    EXPECT_EQ(second.load(), PresetNameTable{});

    ASSERT_EQ(first.keep(sample()), "");
    PresetNameTable other;
    other[5] = {10430, "ROCK"};
    // This table is blank apart from slot 5, and so was the one second loaded. The blanks are
    // therefore no change and must not erase what first has just written.
    ASSERT_EQ(second.keep(other), "");

    PresetNameTable expected = sample();
    expected[5] = other[5];
    EXPECT_EQ(SavedPresetNames(profile).load(), expected);
    EXPECT_FALSE(profile.reader().querySize("ZENTUNE", "VER"));
    EXPECT_FALSE(profile.reader().querySize("ZENTUNE", "PROGRAMMED"));

    // A name stored again with another frequency replaces the one kept.
    PresetNameTable renamed = sample();
    renamed[0] = {8750, ""};
    // Slot 5 is blank here too, but first never knew of ROCK, so the entry has to survive this
    // save.
    ASSERT_EQ(first.keep(renamed), "");
    EXPECT_EQ(SavedPresetNames(profile).load()[0], (PresetName{8750, ""}));
    EXPECT_EQ(SavedPresetNames(profile).load()[5], other[5]);
}

TEST(SavedPresetNames, AProfileThatCannotBeWrittenIsSaidSo) {
    TemporaryDirectory folder;
    // The parent of the profile is made a plain file, so no database can be created beneath it.
    ProfileStore profile(folder.path() / "file" / "profile.sqlite");
    { std::ofstream(folder.path() / "file") << "not a folder"; }
    SavedPresetNames saved(profile);
    EXPECT_EQ(saved.load(), PresetNameTable{});
    EXPECT_NE(saved.keep(sample()), "");
}
