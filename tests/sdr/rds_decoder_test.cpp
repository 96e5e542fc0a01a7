#include "sdr/dsp/rds_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "sdr/virtual/rds_encoder.h"

namespace {

constexpr int BLOCK_BITS = 26;

// The bits of `groups` groups of a station sending `name` and `text`.
std::vector<std::uint8_t> transmission(const std::string& name, const std::string& text,
                                       int groups) {
    RdsEncoder encoder(0xC123, name, text);
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(groups) * 4 * BLOCK_BITS);
    for (std::uint8_t& bit : bits) {
        bit = encoder.nextBit();
    }
    return bits;
}

TEST(RdsDecoder, CheckWordsMatchTheStandardsOffsets) {
    // A block of zero data carries its offset word as check word.
    EXPECT_EQ(RdsDecoder::checkWord(0, 0), 0x0FC);
    EXPECT_EQ(RdsDecoder::checkWord(0, 1), 0x198);
    EXPECT_EQ(RdsDecoder::checkWord(0, 2), 0x168);
    EXPECT_EQ(RdsDecoder::checkWord(0, 3), 0x1B4);
    EXPECT_EQ(RdsDecoder::checkWord(0, 4), 0x350);
    // The code is linear: data 0x0001 has the generator's remainder of x^10.
    EXPECT_EQ(RdsDecoder::checkWord(1, 0) ^ 0x0FC, 0x1B9);
}

TEST(RdsDecoder, FindsSyncAnywhereAndReadsNameAndText) {
    for (int skip : {0, 1, 13, 25, 51, 77}) {
        SCOPED_TRACE(skip);
        std::vector<std::uint8_t> bits = transmission("KX TEST ", "Radio text here", 40);
        RdsDecoder decoder;
        decoder.execute(std::span(bits).subspan(static_cast<std::size_t>(skip)));
        EXPECT_TRUE(decoder.synchronised());
        EXPECT_EQ(decoder.stationName(), "KX TEST ");
        EXPECT_EQ(decoder.radioText(), "Radio text here");
        EXPECT_EQ(decoder.blocksCorrected(), 0u);
        EXPECT_EQ(decoder.blocksLost(), 0u);
    }
}

TEST(RdsDecoder, NothingShowsUntilTheWholeNameHasCome) {
    std::vector<std::uint8_t> bits = transmission("ABCDEFGH", "x", 40);
    RdsDecoder decoder;
    // Groups 0A carry the name's pieces at every other group: three pieces after six groups.
    decoder.execute(std::span(bits).first(6 * 4 * BLOCK_BITS));
    EXPECT_EQ(decoder.stationName(), "");
    decoder.execute(std::span(bits).subspan(6 * 4 * BLOCK_BITS, 2 * 4 * BLOCK_BITS));
    EXPECT_EQ(decoder.stationName(), "ABCDEFGH");
    decoder.reset();
    EXPECT_EQ(decoder.stationName(), "");
    EXPECT_EQ(decoder.radioText(), "");
    EXPECT_FALSE(decoder.synchronised());
}

TEST(RdsDecoder, CorrectsBurstsOfUpToFiveBits) {
    std::mt19937 random(11);
    for (int burst = 1; burst <= 5; ++burst) {
        SCOPED_TRACE(burst);
        std::vector<std::uint8_t> bits = transmission("BURSTS  ", "Errors fixed", 60);
        // In sync first; from the third group on, a burst in every other block.
        for (std::size_t block = 8; block * BLOCK_BITS < bits.size(); block += 2) {
            std::size_t start = block * BLOCK_BITS + random() % (BLOCK_BITS - burst + 1);
            bits[start] ^= 1;
            if (burst > 1) {
                bits[start + burst - 1] ^= 1;
            }
            for (int i = 1; i < burst - 1; ++i) {
                bits[start + i] ^= random() & 1;
            }
        }
        RdsDecoder decoder;
        decoder.execute(bits);
        EXPECT_EQ(decoder.stationName(), "BURSTS  ");
        EXPECT_EQ(decoder.radioText(), "Errors fixed");
        EXPECT_GT(decoder.blocksCorrected(), 100u);
        EXPECT_EQ(decoder.blocksLost(), 0u);
    }
}

TEST(RdsDecoder, ABlockBeyondRepairIsDroppedNotMisread) {
    std::vector<std::uint8_t> bits = transmission("GOODNAME", "t", 40);
    // Ten scattered errors in every block D that carries a piece of the name.
    for (std::size_t group = 2; group < 40; group += 2) {
        std::size_t d = (group * 4 + 3) * BLOCK_BITS;
        for (std::size_t i = 0; i < BLOCK_BITS; i += 3) {
            bits[d + i] ^= 1;
        }
    }
    RdsDecoder decoder;
    decoder.execute(bits);
    EXPECT_EQ(decoder.stationName(), "");
    EXPECT_GT(decoder.blocksLost(), 10u);
}

TEST(RdsDecoder, FindsSyncAgainAfterABitSlip) {
    std::vector<std::uint8_t> bits = transmission("SLIPPING", "Still here", 120);
    bits.erase(bits.begin() + 40 * 4 * BLOCK_BITS + 7);  // one bit lost mid-stream
    RdsDecoder decoder;
    decoder.execute(std::span(bits).first(40 * 4 * BLOCK_BITS));
    ASSERT_EQ(decoder.stationName(), "SLIPPING");
    decoder.reset();
    decoder.execute(std::span(bits).subspan(40 * 4 * BLOCK_BITS - 200));
    EXPECT_TRUE(decoder.synchronised());
    EXPECT_EQ(decoder.stationName(), "SLIPPING");
}

}  // namespace
