/*
 * Checks how per-stick frequency corrections are stored, at two levels. One test goes through a
 * profile file with keepCorrection and savedCorrections; the others call the encoder and decoder
 * directly on bytes. The decoder has to refuse damaged input, and the encoder has to leave out
 * what the decoder would refuse.
 */
#include "shell/saved_corrections.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "support/temporary_directory.h"

namespace {

// Appends the double's eight bytes as they lie in memory, so the result follows the byte order of
// the machine running the test.
std::vector<std::uint8_t> withPpm(std::vector<std::uint8_t> bytes, double ppm) {
    std::uint8_t raw[sizeof ppm];
    std::memcpy(raw, &ppm, sizeof ppm);
    bytes.insert(bytes.end(), raw, raw + sizeof ppm);
    return bytes;
}

TEST(SavedCorrections, EachStickKeepsItsOwnAcrossSavesAndRuns) {
    TemporaryDirectory home;
    ProfileStore profile(home.path() / "profile.sqlite");
    EXPECT_TRUE(savedCorrections(profile).empty());
    EXPECT_EQ(keepCorrection(profile, {"serial=00000001", 151.5}), "");
    EXPECT_EQ(keepCorrection(profile, {"driver=hackrf,label=HackRF One", -3.25}), "");
    EXPECT_EQ(keepCorrection(profile, {"serial=00000001", 149.75}), "");
    StickCorrections expected{{"serial=00000001", 149.75},
                              {"driver=hackrf,label=HackRF One", -3.25}};
    // A second store on the same path has to find the values in the file. 149.75 has replaced
    // 151.5 under the same key.
    EXPECT_EQ(savedCorrections(ProfileStore(home.path() / "profile.sqlite")), expected);
}

TEST(SavedCorrections, BytesThatAreNotCorrectionsReadAsNothing) {
    // Version 1, one stick, a key of three letters, then the eight bytes of the correction. It
    // must decode, or the cases built from it could fail for some other reason than the one they
    // name.
    const std::vector<std::uint8_t> oneStick = withPpm({1, 1, 3, 'a', 'b', 'c'}, 42);
    ASSERT_EQ(decodeCorrections(oneStick), (StickCorrections{{"abc", 42}}));
    std::vector<std::uint8_t> trailing = oneStick;
    trailing.push_back(0);
    std::vector<std::uint8_t> tooMany(2 + MOST_STICKS + 1, 0);
    tooMany[0] = 1;
    tooMany[1] = static_cast<std::uint8_t>(MOST_STICKS + 1);
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"nothing", {}},
        {"another version", withPpm({2, 1, 3, 'a', 'b', 'c'}, 42)},
        {"cut short", {oneStick.begin(), oneStick.end() - 1}},
        {"a key longer than what is left", withPpm({1, 1, 200, 'a'}, 42)},
        {"an empty key", withPpm({1, 1, 0}, 42)},
        {"more sticks than it holds", {1, 2, 1, 'a'}},
        {"bytes after the last stick", trailing},
        {"more sticks than are kept", tooMany},
        {"no crystal is that far off", withPpm({1, 1, 1, 'a'}, MOST_PPM + 1)},
        {"not a number", withPpm({1, 1, 1, 'a'}, std::numeric_limits<double>::quiet_NaN())},
    };
    // NaN needs its own case because comparisons such as greater-than are false for it, so a plain
    // upper limit would let it through.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(decodeCorrections(c.bytes));
    }
}

TEST(SavedCorrections, OnlyWhatCanBeReadBackIsWritten) {
    StickCorrections corrections{{"far off", 5000}, {"", 10}, {std::string(300, 'k'), 10}};
    // Makes three more good entries than are kept. A full count of MOST_STICKS afterwards shows
    // that the bad entries took no places from good ones.
    for (std::size_t i = 0; i < MOST_STICKS + 3; ++i) {
        corrections["stick " + std::to_string(100 + i)] = static_cast<double>(i);
    }
    std::optional<StickCorrections> back = decodeCorrections(encodeCorrections(corrections));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), MOST_STICKS);
    EXPECT_FALSE(back->count("far off"));
}

}  // namespace
