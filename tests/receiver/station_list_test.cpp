/*
 * Feeds station lists as text to parseStationList and checks both halves of its result: the
 * stations, in the order written, and a problem text that is empty on success. In the failing
 * lists checked for stations, none come back, and the problem names KXTUNE_VIRTUAL_STATIONS,
 * quotes the offending entry and gives the reason. Each test parses on its own and shares no state
 * with the others. The last one holds the built-in stations to the channel grid instead.
 */
#include "receiver/station_list.h"

#include <gtest/gtest.h>

namespace {

TEST(StationList, ReadsStationsWithAndWithoutMono) {
    // Spaces and a tab both separate entries, runs of them count once, and an entry may have two,
    // one or no decimals: 91.5 becomes 91500 kHz and 99 becomes 99000 kHz.
    StationListParse parse = parseStationList("  88.10 91.5/mono\t99 107.90/mono ");
    ASSERT_EQ(parse.problem, "");
    ASSERT_EQ(parse.stations.size(), 4u);
    const struct {
        unsigned kHz;
        bool mono;
    } expected[] = {{88100, false}, {91500, true}, {99000, false}, {107900, true}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(parse.stations[i].kHz, expected[i].kHz);
        EXPECT_EQ(parse.stations[i].mono, expected[i].mono);
    }
}

TEST(StationList, AnEmptyListHoldsNoStation) {
    for (const char* text : {"", "   "}) {
        StationListParse parse = parseStationList(text);
        EXPECT_EQ(parse.problem, "");
        EXPECT_TRUE(parse.stations.empty());
    }
}

TEST(StationList, NamesTheWrongEntryAndTheValidForm) {
    // Form is judged before range: 1000.0 is refused as no station at all, while 87.49, one
    // hundredth below the band, is well formed and gets the band message.
    const struct {
        const char* text;
        const char* entry;
    } cases[] = {
        {"88.10 88,5", "\"88,5\" is not a station"},
        {"88.10 91.505", "\"91.505\" is not a station"},
        {"99.1/stereo", "\"99.1/stereo\" is not a station"},
        {"99.", "\"99.\" is not a station"},
        {".5", "\".5\" is not a station"},
        {"/mono", "\"/mono\" is not a station"},
        {"-99.1", "\"-99.1\" is not a station"},
        {"1000.0", "\"1000.0\" is not a station"},
        {"87.49", "\"87.49\" lies outside the FM band 87.50-108.00 MHz"},
        {"108.01/mono", "\"108.01/mono\" lies outside the FM band"},
    };
    for (const auto& c : cases) {
        StationListParse parse = parseStationList(c.text);
        // One wrong entry discards the whole list: the valid 88.10 ahead of 88,5 is not returned
        // either.
        EXPECT_TRUE(parse.stations.empty()) << c.text;
        EXPECT_NE(parse.problem.find(c.entry), std::string::npos) << parse.problem;
        EXPECT_NE(parse.problem.find("KXTUNE_VIRTUAL_STATIONS"), std::string::npos);
        EXPECT_NE(parse.problem.find("\"88.10 91.50/mono 99.10\""), std::string::npos);
    }
}

// Characters that cannot be seen in a box are written out and named.
TEST(StationList, NamesAnInvisibleCharacterInTheWrongEntry) {
    const struct {
        const char* text;
        const char* problem;
    } cases[] = {
        {"88.10 99.10\r", "\"99.10\\r\" is not a station: it holds a carriage return (U+000D)."},
        {"99.10\u00a0101.10",
         "\"99.10<U+00A0>101.10\" is not a station: it holds a no-break space "
         "(U+00A0)."},
        {"\ufeff88.10", "\"<U+FEFF>88.10\" is not a station: it holds a byte order mark (U+FEFF)."},
        {"99.1\x01", "\"99.1\\x01\" is not a station: it holds a control character (U+0001)."},
        {"99.\xff",
         "\"99.\\xFF\" is not a station: it holds the byte 0xFF, which is not UTF-8 text."},
        {"9\u00e9.1", "\"9\u00e9.1\" is not a station: it holds a character (U+00E9)."},
    };
    for (const auto& c : cases) {
        StationListParse parse = parseStationList(c.text);
        EXPECT_TRUE(parse.stations.empty());
        // rfind with position 0 can match at the very start alone, so this is a starts-with test.
        EXPECT_EQ(parse.problem.rfind(std::string("KXTUNE_VIRTUAL_STATIONS: ") + c.problem, 0), 0u)
            << parse.problem;
    }
}

TEST(StationList, QuotesAnOverlongEntryShortened) {
    StationListParse parse = parseStationList(std::string(100000, '9'));
    EXPECT_EQ(parse.problem.rfind("KXTUNE_VIRTUAL_STATIONS: \"" + std::string(60, '9') +
                                      "...\" (100000 characters) is not a station. Write",
                                  0),
              0u)
        << parse.problem.substr(0, 200);
    EXPECT_LT(parse.problem.size(), 300u);
}

TEST(StationList, BuiltInBandLiesOnTheChannelGrid) {
    std::vector<VirtualStation> stations = builtInStations();
    EXPECT_GE(stations.size(), 3u);
    for (const VirtualStation& station : stations) {
        // The grid is the odd tenths of a MHz: 88100 % 200 is 100, while 98000 % 200 is 0 and
        // would fail.
        EXPECT_EQ(station.kHz % 200, 100u) << station.kHz;
        EXPECT_GE(station.kHz, 87500u);
        EXPECT_LE(station.kHz, 107900u);
    }
}

}  // namespace
