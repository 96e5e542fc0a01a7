#include "sdr/dsp/rds_decoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <vector>

#include "sdr/virtual/rds_encoder.h"

namespace {

constexpr int BLOCK_BITS = 26;
constexpr int GROUP_BITS = 4 * BLOCK_BITS;
constexpr double BITS_PER_SECOND = 1187.5;

// The bits of `groups` groups of a station sending `name` and `text`.
std::vector<std::uint8_t> transmission(const std::string& name, const std::string& text,
                                       int groups) {
    RdsEncoder encoder(0xC123, name, text);
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(groups) * GROUP_BITS);
    for (std::uint8_t& bit : bits) {
        bit = encoder.nextBit();
    }
    return bits;
}

// Feeds `groups` groups of `encoder` to `decoder`, calling `look` after each.
void receive(
    RdsEncoder& encoder, RdsDecoder& decoder, int groups,
    const std::function<void()>& look = [] {}) {
    std::uint8_t bits[GROUP_BITS];
    for (int g = 0; g < groups; ++g) {
        for (std::uint8_t& bit : bits) {
            bit = encoder.nextBit();
        }
        decoder.execute(bits);
        look();
    }
}

TEST(RdsDecoder, CheckWordsMatchTheStandardsOffsets) {
    // A block of zero data carries its offset word as check word: A, B, C, D and C'.
    const int offsets[] = {0x0FC, 0x198, 0x168, 0x1B4, 0x350};
    for (int block = 0; block < 5; ++block) {
        EXPECT_EQ(RdsDecoder::checkWord(0, block), offsets[block]) << block;
    }
    // The code is linear: data 0x0001 has the generator's remainder of x^10.
    EXPECT_EQ(RdsDecoder::checkWord(1, 0) ^ 0x0FC, 0x1B9);
}

TEST(RdsDecoder, FindsSyncAnywhereAndReadsNameTextAndProgrammeType) {
    for (int skip : {0, 1, 13, 25, 51, 77}) {
        SCOPED_TRACE(skip);
        std::vector<std::uint8_t> bits = transmission("KX TEST ", "Radio text here", 40);
        RdsDecoder decoder;
        decoder.execute(std::span(bits).subspan(static_cast<std::size_t>(skip)));
        EXPECT_TRUE(decoder.synchronised());
        EXPECT_EQ(decoder.stationName(), "KX TEST ");
        EXPECT_EQ(decoder.radioText(), "Radio text here");
        EXPECT_EQ(decoder.programmeType(), 10);
        EXPECT_EQ(decoder.blocksCorrected(), 0u);
        EXPECT_EQ(decoder.blocksLost(), 0u);
    }
}

TEST(RdsDecoder, LettersOutsideAsciiComeFromTheRdsTable) {
    std::vector<std::uint8_t> bits = transmission("M\x99nchen",
                                                  "Gr\x97\x8D"
                                                  "e \xA9",
                                                  40);
    RdsDecoder decoder;
    decoder.execute(bits);
    EXPECT_EQ(decoder.stationName(), "München ");
    EXPECT_EQ(decoder.radioText(), "Größe €");
}

TEST(RdsDecoder, TheNameShowsOnlyOnceEveryPieceHasComeTwice) {
    std::vector<std::uint8_t> bits = transmission("ABCDEFGH", "x", 40);
    RdsDecoder decoder;
    // 0A carries a piece of the name at every other group. The first group only introduces the
    // station's PI; the pieces of groups 2-6 and 8-14 agree, and piece 0 is heard again at 16.
    decoder.execute(std::span(bits).first(16 * GROUP_BITS));
    EXPECT_EQ(decoder.stationName(), "");
    decoder.execute(std::span(bits).subspan(16 * GROUP_BITS, GROUP_BITS));
    EXPECT_EQ(decoder.stationName(), "ABCDEFGH");
    decoder.reset();
    EXPECT_EQ(decoder.stationName(), "");
    EXPECT_EQ(decoder.radioText(), "");
    EXPECT_EQ(decoder.programmeType(), -1);
    EXPECT_FALSE(decoder.synchronised());
}

// One burst in one block of every group from the third on.
void burstInEveryGroup(std::vector<std::uint8_t>& bits, int burst, std::mt19937& random) {
    for (std::size_t group = 2; (group + 1) * GROUP_BITS <= bits.size(); ++group) {
        std::size_t block = group * 4 + random() % 4;
        std::size_t start = block * BLOCK_BITS + random() % (BLOCK_BITS - burst + 1);
        bits[start] ^= 1;
        if (burst > 1) {
            bits[start + burst - 1] ^= 1;
        }
        for (int i = 1; i < burst - 1; ++i) {
            bits[start + i] ^= random() & 1;
        }
    }
}

TEST(RdsDecoder, CorrectsBurstsOfOneAndTwoBits) {
    std::mt19937 random(11);
    for (int burst : {1, 2}) {
        SCOPED_TRACE(burst);
        std::vector<std::uint8_t> bits = transmission("BURSTS  ", "Errors fixed", 60);
        burstInEveryGroup(bits, burst, random);
        RdsDecoder decoder;
        decoder.execute(bits);
        EXPECT_EQ(decoder.stationName(), "BURSTS  ");
        EXPECT_EQ(decoder.radioText(), "Errors fixed");
        EXPECT_GT(decoder.blocksCorrected(), 50u);
        EXPECT_EQ(decoder.blocksLost(), 0u);
    }
}

// A longer burst can look like a short one elsewhere in the block: the rare block so misread
// is never confirmed by a second one.
TEST(RdsDecoder, LongerBurstsAreDroppedNotGuessed) {
    std::mt19937 random(5);
    for (int burst : {3, 4, 5}) {
        SCOPED_TRACE(burst);
        std::vector<std::uint8_t> bits = transmission("BURSTS  ", "Errors fixed", 60);
        burstInEveryGroup(bits, burst, random);
        RdsDecoder decoder;
        for (std::size_t at = 0; at < bits.size(); at += GROUP_BITS) {
            decoder.execute(std::span(bits).subspan(at, GROUP_BITS));
            EXPECT_TRUE(decoder.stationName().empty() || decoder.stationName() == "BURSTS  ");
            EXPECT_TRUE(decoder.radioText().empty() || decoder.radioText() == "Errors fixed");
        }
        EXPECT_LT(decoder.blocksCorrected(), 5u);
        EXPECT_GT(decoder.blocksLost(), 40u);
    }
}

// Errors no correction may touch: the name never shows, and the blocks are counted as lost.
TEST(RdsDecoder, BlocksBeyondRepairAreDroppedNotMisread) {
    const struct {
        const char* what;
        int groups;
        void (*spoil)(std::vector<std::uint8_t>& bits);
        std::size_t atLeastLost;
    } cases[] = {
        // A one-bit error in blocks B and D of every group: B is corrected, D is not.
        {"two blocks of a group", 60,
         [](std::vector<std::uint8_t>& bits) {
             for (std::size_t group = 2; (group + 1) * GROUP_BITS <= bits.size(); ++group) {
                 bits[(group * 4 + 1) * BLOCK_BITS + 3] ^= 1;
                 bits[(group * 4 + 3) * BLOCK_BITS + 5] ^= 1;
             }
         },
         40},
        // Nine scattered errors in every block D that carries a piece of the name.
        {"scattered errors", 40,
         [](std::vector<std::uint8_t>& bits) {
             for (std::size_t group = 2; group < 40; group += 2) {
                 std::size_t d = (group * 4 + 3) * BLOCK_BITS;
                 for (std::size_t i = 0; i < BLOCK_BITS; i += 3) {
                     bits[d + i] ^= 1;
                 }
             }
         },
         10},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> bits = transmission("GOODNAME", "t", c.groups);
        c.spoil(bits);
        RdsDecoder decoder;
        decoder.execute(bits);
        EXPECT_EQ(decoder.stationName(), "") << c.what;
        EXPECT_GT(decoder.blocksLost(), c.atLeastLost) << c.what;
    }
}

TEST(RdsDecoder, FindsSyncAgainAfterABitSlip) {
    std::vector<std::uint8_t> bits = transmission("SLIPPING", "Still here", 120);
    bits.erase(bits.begin() + 40 * GROUP_BITS + 7);  // one bit lost mid-stream
    RdsDecoder decoder;
    decoder.execute(std::span(bits).first(40 * GROUP_BITS));
    ASSERT_EQ(decoder.stationName(), "SLIPPING");
    decoder.reset();
    decoder.execute(std::span(bits).subspan(40 * GROUP_BITS - 200));
    EXPECT_TRUE(decoder.synchronised());
    EXPECT_EQ(decoder.stationName(), "SLIPPING");
}

// What the listener sees after each group, told apart.
struct Seen {
    std::set<std::string> names, texts;
    int groupsToName = -1;
};

TEST(RdsDecoder, ANewStationIsNeverMixedWithTheOld) {
    RdsEncoder encoder(0xD111, "OLD NAME", "Old text of the old station");
    RdsDecoder decoder;
    receive(encoder, decoder, 80);
    ASSERT_EQ(decoder.stationName(), "OLD NAME");

    encoder.sendStation(0xD222, "NEW ONE ", "New");
    Seen seen;
    int group = 0;
    receive(encoder, decoder, 80, [&] {
        ++group;
        seen.names.insert(std::string(decoder.stationName()));
        seen.texts.insert(std::string(decoder.radioText()));
        if (group == 2) {
            EXPECT_EQ(decoder.stationName(), "") << "forgotten once the new PI has come twice";
            EXPECT_EQ(decoder.radioText(), "");
        }
    });
    EXPECT_EQ(seen.names, (std::set<std::string>{"OLD NAME", "", "NEW ONE "}));
    EXPECT_EQ(seen.texts, (std::set<std::string>{"Old text of the old station", "", "New"}));
    EXPECT_EQ(decoder.stationName(), "NEW ONE ");
}

TEST(RdsDecoder, ANewTextReplacesTheOldWhole) {
    RdsEncoder encoder(0xD111, "STATION ", "The first radio text, quite long");
    RdsDecoder decoder;
    receive(encoder, decoder, 80);
    ASSERT_EQ(decoder.radioText(), "The first radio text, quite long");

    encoder.sendText("Second, short");
    Seen seen;
    receive(encoder, decoder, 80, [&] { seen.texts.insert(std::string(decoder.radioText())); });
    EXPECT_EQ(seen.texts,
              (std::set<std::string>{"The first radio text, quite long", "", "Second, short"}));
    EXPECT_EQ(decoder.radioText(), "Second, short");
    EXPECT_EQ(decoder.stationName(), "STATION ");
}

TEST(RdsDecoder, ARadioTextNoLongerSentIsDroppedAfterItsTimeOut) {
    RdsEncoder encoder(0xD111, "STATION ", "Soon gone");
    RdsDecoder decoder;
    receive(encoder, decoder, 40);
    ASSERT_EQ(decoder.radioText(), "Soon gone");
    encoder.sendText("");  // from now on only the name, in 0A groups
    auto groups = [](double seconds) {
        return static_cast<int>(seconds * BITS_PER_SECOND / GROUP_BITS);
    };
    receive(encoder, decoder, groups(10));
    EXPECT_EQ(decoder.radioText(), "Soon gone") << "kept through a pause in the text";
    receive(encoder, decoder, groups(3));
    EXPECT_EQ(decoder.radioText(), "");
    EXPECT_EQ(decoder.stationName(), "STATION ");
}

// Reception as it is at a given bit error rate: the name must still come in time, and nothing
// wrong may ever be shown.
TEST(RdsDecoder, AtRealisticErrorRatesNothingWrongIsShown) {
    const std::string name = "KX\xD1NEWS ", shownName = "KXÄNEWS ";
    const std::string text = "Traffic on the A9 between Munich and Nuremberg";
    const struct {
        double bitErrorRate;
        double nameWithinSeconds;  // 0: no promise
    } cases[] = {{1e-4, 2}, {1e-3, 2}, {5e-3, 4}, {2e-2, 0}, {5e-2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bitErrorRate);
        int wrong = 0, looks = 0, late = 0;
        for (std::uint32_t seed = 1; seed <= 10; ++seed) {
            RdsEncoder encoder(0xD3A5, name, text);
            encoder.setBitErrorRate(c.bitErrorRate, seed);
            RdsDecoder decoder;
            int groups = 0, groupsToName = -1;
            receive(encoder, decoder, 600, [&] {
                ++groups;
                ++looks;
                std::string_view shown = decoder.stationName(), said = decoder.radioText();
                wrong += (!shown.empty() && shown != shownName) || (!said.empty() && said != text);
                if (groupsToName < 0 && !shown.empty()) {
                    groupsToName = groups;
                }
            });
            double seconds = groupsToName * GROUP_BITS / BITS_PER_SECOND;
            late += c.nameWithinSeconds > 0 && (groupsToName < 0 || seconds > c.nameWithinSeconds);
        }
        EXPECT_EQ(wrong, 0) << "of " << looks;
        EXPECT_EQ(late, 0);
    }
}

}  // namespace
