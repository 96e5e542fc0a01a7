/*
 * Keeps survey results in a profile store, reads them back and compares them field by field, then
 * feeds damaged bytes to the decoder. One sample result serves both tests: it goes through the
 * store by way of keep and last, and straight through encodeSurvey and decodeSurvey. A failure
 * shows as a non-empty string from keep and as no value from decodeSurvey.
 */
#include "shell/saved_survey.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/temporary_directory.h"

namespace {

SurveyResult sample() {
    SurveyResult result;
    SurveyedStation rds;
    rds.frequency = 8810;
    // The explicit length 7 keeps the zero byte and the newline; without it the string would end
    // after the X.
    rds.name = std::string("<b>KX\0\n", 7);
    rds.programmeType = 31;
    rds.signal = SignalMeasure{42.25, 60, "dB"};
    rds.stereo = true;
    SurveyedStation plain;
    plain.frequency = 10790;
    result.stations = {rds, plain};
    result.levels = {{87.5, -3.5f}, {88.1, 42.25f}, {107.9, 0.0f}};
    result.levelUnit = "dB";
    return result;
}

void expectSame(const SurveyResult& read, const SurveyResult& written) {
    ASSERT_EQ(read.stations.size(), written.stations.size());
    for (std::size_t i = 0; i < read.stations.size(); ++i) {
        const SurveyedStation& a = read.stations[i];
        const SurveyedStation& b = written.stations[i];
        EXPECT_EQ(a.frequency, b.frequency);
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.programmeType, b.programmeType);
        EXPECT_EQ(a.stereo, b.stereo);
        // Stops here when just one side has a signal, so the lines below never read an empty one.
        ASSERT_EQ(a.signal.has_value(), b.signal.has_value());
        if (a.signal) {
            EXPECT_EQ(a.signal->value, b.signal->value);
            EXPECT_EQ(a.signal->fullScale, b.signal->fullScale);
            EXPECT_STREQ(a.signal->unit, b.signal->unit);
        }
    }
    ASSERT_EQ(read.levels.size(), written.levels.size());
    for (std::size_t i = 0; i < read.levels.size(); ++i) {
        EXPECT_EQ(read.levels[i].megahertz, written.levels[i].megahertz);
        EXPECT_EQ(read.levels[i].level, written.levels[i].level);
    }
    EXPECT_EQ(read.levelUnit, written.levelUnit);
}

}  // namespace

TEST(SavedSurvey, TheNextSurveyReplacesTheLastInTheProfile) {
    TemporaryDirectory folder;
    ProfileStore profile(folder.path() / "profile.sqlite");
    SavedSurvey saved(profile);
    EXPECT_TRUE(saved.last().empty());

    ASSERT_EQ(saved.keep(sample()), "");
    // A second SavedSurvey on the same store shows that the survey comes from the profile, not
    // from the object that kept it.
    expectSame(SavedSurvey(profile).last(), sample());

    SurveyResult next;
    // One station and no levels after two and three, so leftovers of the longer survey would show.
    next.stations.resize(1);
    next.stations[0].frequency = 9910;
    next.levelUnit = "%";
    ASSERT_EQ(saved.keep(next), "");
    expectSame(saved.last(), next);

    std::uint8_t version = 0;
    EXPECT_FALSE(profile.reader().readData("ZENTUNE", "VER", &version, 1));
    EXPECT_TRUE(profile.reader().querySize("KXTUNE", "SURVEY"));
}

// Whatever a user puts there reads as no survey, never as part of one and never past its end.
TEST(SavedSurvey, BytesThatAreNoSurveyReadAsNone) {
    std::vector<std::uint8_t> good = encodeSurvey(sample());
    for (std::size_t length = 0; length < good.size(); ++length) {
        std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<long>(length));
        EXPECT_FALSE(decodeSurvey(cut)) << "cut to " << length;
    }
    std::vector<std::uint8_t> longer = good;
    longer.push_back(0);
    std::vector<std::uint8_t> otherVersion = good;
    otherVersion[0] = 2;
    std::vector<std::uint8_t> countTooLarge = good;
    // Sets the four bytes after the version to 0xFF each, which makes the same oversized count in
    // any byte order.
    std::memset(&countTooLarge[1], 0xFF, 4);
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {{"a byte too many", longer},
                 {"another version", otherVersion},
                 {"a count past the end", countTooLarge},
                 {"all ones", std::vector<std::uint8_t>(64, 0xFF)}};
    for (const auto& c : cases) {
        EXPECT_FALSE(decodeSurvey(c.bytes)) << c.what;
    }
    // The unchanged bytes still decode, so it was the changes that made the others fail.
    expectSame(*decodeSurvey(good), sample());
}
