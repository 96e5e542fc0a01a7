/*
 * Checks that RdsReader turns the raw bytes a V4L2 radio delivers into a station name and a radio
 * text. The helpers build such bytes: pair() packs two characters into a word, group() writes four
 * blocks of three bytes, and name() sends the four groups of a name several times over. The tests
 * feed them to add(), whose result tells whether the bytes were well formed, and then read what
 * was decoded.
 */
#include "v4l2/rds_reader.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Blocks of a 0A group (two characters of the name) and of a 2A group (four of the text).
void group(std::vector<std::uint8_t>& bytes, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
    // The first word is the same in every group, as the blocks of one station have it; b says
    // which group it is and which segment it carries.
    const std::uint16_t words[] = {0x4b58, b, c, d};
    for (std::uint8_t id = 0; id < 4; ++id) {
        // Low byte, high byte, then the block number, given twice: in bits 0 to 2 and in bits 3 to
        // 5. Block 2 is thus 2 | 16 = 0x12.
        bytes.insert(bytes.end(), {static_cast<std::uint8_t>(words[id] & 0xff),
                                   static_cast<std::uint8_t>(words[id] >> 8),
                                   static_cast<std::uint8_t>(id | id << 3)});
    }
}

// The first character goes into the high byte. The inner casts keep a character such as 0x99 from
// being sign-extended, which would set all bits of the high byte.
std::uint16_t pair(const char* text) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(text[0]) << 8 |
                                      static_cast<std::uint8_t>(text[1]));
}

// The array type admits only literals of exactly eight characters plus the terminator, so the four
// segments of two never read past the end.
std::vector<std::uint8_t> name(const char (&eight)[9], int repeats = 3) {
    std::vector<std::uint8_t> bytes;
    for (int r = 0; r < repeats; ++r) {
        for (std::uint16_t segment = 0; segment < 4; ++segment) {
            group(bytes, segment, 0xe0cd, pair(eight + segment * 2));
        }
    }
    return bytes;
}

TEST(RdsReader, DecodesTheStationNameAndTrimsItsPadding) {
    RdsReader reader;
    EXPECT_TRUE(reader.add(name("KX ONE  ")));
    EXPECT_EQ(reader.stationName(), "KX ONE");
}

TEST(RdsReader, DecodesTheRadioTextUpToItsEnd) {
    RdsReader reader;
    std::vector<std::uint8_t> bytes;
    const char text[] = "News at six\r   ";
    for (int r = 0; r < 3; ++r) {
        for (std::uint16_t segment = 0; segment < 4; ++segment) {
            // The 2 in the top four bits makes it a 2A group and the low bits give the segment.
            // Four segments of four use all 16 bytes of text, its terminator included; the
            // carriage return at index 11 ends the shown text.
            group(bytes, static_cast<std::uint16_t>(0x2000 | segment), pair(text + segment * 4),
                  pair(text + segment * 4 + 2));
        }
    }
    EXPECT_TRUE(reader.add(bytes));
    EXPECT_EQ(reader.radioText(), "News at six");
}

TEST(RdsReader, LettersComeFromTheRdsTableAndNoControlPassesThrough) {
    // In the last case 0x01 and 0x1b are shown as spaces and 0x7f as the replacement character.
    // Its literal is split because B is a hex digit and would otherwise join the escape before it.
    const struct {
        char sent[9];
        const char* shown;
    } cases[] = {
        {"M\x99nchen ", "München"},
        {"\x8d\xa9\xd1\x97 <b>", "ß€Äö <b>"},
        {"A\x01\x1b\x7f"
         "B   ",
         "A  \uFFFDB"},
    };
    for (const auto& c : cases) {
        RdsReader reader;
        reader.add(name(c.sent));
        EXPECT_EQ(reader.stationName(), c.shown);
    }
}

TEST(RdsReader, ResetForgetsTheStation) {
    RdsReader reader;
    reader.add(name("KX ONE  "));
    reader.reset();
    EXPECT_EQ(reader.stationName(), "");
    reader.add(name("KX TWO  "));
    EXPECT_EQ(reader.stationName(), "KX TWO");
}

TEST(RdsReader, BytesThatAreNoBlocksAreReportedAndTheRestStillDecoded) {
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"a stray byte", {0x12}},
        {"a block naming no block", {0x12, 0x34, 0x05}},
        {"an invalid block", {0x12, 0x34, 0x07}},
    };
    for (const auto& c : cases) {
        RdsReader reader;
        std::vector<std::uint8_t> bytes = name("KX ONE  ");
        bytes.insert(bytes.begin(), c.bytes.begin(), c.bytes.end());
        // A stray byte in front would shift every block after it by one, so it goes to the end;
        // three bytes in front keep the blocks aligned.
        if (c.bytes.size() % 3 != 0) {
            bytes = name("KX ONE  ");
            bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
        }
        EXPECT_FALSE(reader.add(bytes)) << c.what;
        EXPECT_EQ(reader.stationName(), "KX ONE") << c.what;
    }
}

TEST(RdsReader, BlocksTheReceiverMarkedAsErrorsAreNoGarbage) {
    RdsReader reader;
    // Bit 7 is V4L2's mark for a block received with errors. The same block number 7 without it
    // counts as garbage in the test above.
    std::vector<std::uint8_t> bytes = {0x12, 0x34, 0x80 | 0x07};
    EXPECT_TRUE(reader.add(bytes));
}

}  // namespace
