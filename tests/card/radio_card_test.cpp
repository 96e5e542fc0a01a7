/*
 * Pins down the exact port accesses RadioCard makes, using a RecordingPort that keeps a list of
 * them. Opening and setting the volume each write the control latch once, while tuning sends a
 * 24-bit word as two writes per bit and then the bare latch, 49 writes in all. The tests clear the
 * list between steps, so that a comparison sees the accesses of one operation only.
 */
#include "card/radio_card.h"

#include <gtest/gtest.h>

#include "support/recording_port.h"

namespace {

// Gives a test a card that is already open, with the latch write of the opening removed from the
// record. The port is declared before the card because the card is built on it.
struct OpenCard : testing::Test {
    RecordingPort port;
    RadioCard card{port};
    void SetUp() override {
        card.openCard(PRIMARY_BASE_PORT);
        port.accesses.clear();
    }
};

TEST(RadioCard, OpenWritesTheInitialLatchAtEitherPort) {
    for (std::uint16_t base : {PRIMARY_BASE_PORT, ALTERNATE_BASE_PORT}) {
        RecordingPort port;
        RadioCard card(port);
        card.openCard(base);
        EXPECT_EQ(port.openedPort, base);
        EXPECT_EQ(port.accesses, (std::vector<PortAccess>{{'w', base, 0x04}}));
    }
}

TEST(RadioCard, NothingReachesThePortBeforeOpenOrAfterClose) {
    RecordingPort port;
    RadioCard card(port);
    card.setVolume(3);
    card.tuneTo(8750);
    card.readStatus();
    EXPECT_TRUE(port.accesses.empty());

    card.openCard(PRIMARY_BASE_PORT);
    card.closeCard();
    port.accesses.clear();
    card.setVolume(3);
    card.tuneTo(8750);
    card.readStatus();
    EXPECT_TRUE(port.accesses.empty());
    EXPECT_EQ(port.closes, 1);
}

TEST_F(OpenCard, TuningTo8750AtFullVolumeWritesTheseFortyNineBytes) {
    card.setVolume(3);
    port.accesses.clear();
    card.tuneTo(8750);
    // The word for 8750 is 0xA60F57, sent lowest bit first. Its low byte 0x57 gives the bits 1, 1,
    // 1, 0, and so on. The base value is latch 0x05 with enable 0x02, making 0x07; a 1 adds data
    // 0x80, and the second write of a pair adds clock 0x40. The last byte, 0x05, drops enable.
    const std::vector<std::uint8_t> expected = {
        0x87, 0xC7, 0x87, 0xC7, 0x87, 0xC7, 0x07, 0x47, 0x87, 0xC7, 0x07, 0x47, 0x87,
        0xC7, 0x07, 0x47, 0x87, 0xC7, 0x87, 0xC7, 0x87, 0xC7, 0x87, 0xC7, 0x07, 0x47,
        0x07, 0x47, 0x07, 0x47, 0x07, 0x47, 0x07, 0x47, 0x87, 0xC7, 0x87, 0xC7, 0x07,
        0x47, 0x07, 0x47, 0x87, 0xC7, 0x07, 0x47, 0x87, 0xC7, 0x05};
    EXPECT_EQ(port.bytesWritten(), expected);
    for (const PortAccess& access : port.accesses) {
        EXPECT_EQ(access.kind, 'w');
        EXPECT_EQ(access.port, PRIMARY_BASE_PORT);
    }
    EXPECT_EQ(card.controlLatch(), 0x05);
}

TEST_F(OpenCard, VolumeLevelsSetTheLatchAndWriteItEveryTime) {
    const struct {
        std::uint8_t level;
        std::uint8_t latch;
    } cases[] = {{0, 0x00}, {1, 0x01}, {2, 0x04}, {3, 0x05}, {4, 0x05}, {255, 0x05}, {3, 0x05}};
    // Levels above 3 act as 3, and the closing run of equal latches shows that an unchanged value
    // is still written.
    for (const auto& c : cases) {
        port.accesses.clear();
        card.setVolume(c.level);
        EXPECT_EQ(card.controlLatch(), c.latch) << "level " << int(c.level);
        EXPECT_EQ(port.accesses, (std::vector<PortAccess>{{'w', PRIMARY_BASE_PORT, c.latch}}));
    }
}

// Decodes the serial word from the 48 serial writes, checking each bit's two writes on the way.
std::uint32_t decodeSerialWord(const std::vector<std::uint8_t>& bytes, std::uint8_t latch) {
    std::uint32_t word = 0;
    for (int bit = 0; bit < SERIAL_WORD_BITS; ++bit) {
        std::uint8_t first = bytes[2 * bit];
        EXPECT_EQ(first & ~SERIAL_DATA, latch | SERIAL_ENABLE);
        EXPECT_EQ(bytes[2 * bit + 1], first | SERIAL_CLOCK);
        word |= std::uint32_t{(first & SERIAL_DATA) != 0} << bit;
    }
    return word;
}

TEST_F(OpenCard, KnownDividersAreSentAsTheirLowFourteenBits) {
    // Up to 40000, n is the frequency divided by 2.5 and rounded up, plus 427: 8751 gives 3500.4,
    // then 3501, then 3928. For 40000 it is 16427, too large for 14 bits, so 16427 - 16384 = 43 is
    // sent.
    const struct {
        Frequency frequency;
        std::uint32_t n;
    } cases[] = {{0, 427},       {8750, 3927},      {8751, 3928},   {8752, 3928},  {8753, 3929},
                 {8754, 3929},   {8755, 3929},      {8770, 3935},   {10790, 4743}, {10800, 4747},
                 {40000, 16427}, {0xffffffff, 427}, {0xfffffbd2, 0}};
    for (std::uint8_t level : {0, 2}) {
        card.setVolume(level);
        for (const auto& c : cases) {
            port.accesses.clear();
            card.tuneTo(c.frequency);
            std::vector<std::uint8_t> bytes = port.bytesWritten();
            // This has to stop the test on failure, since the decoder indexes the first 48 bytes
            // without checking the size.
            ASSERT_EQ(bytes.size(), 49u);
            EXPECT_EQ(bytes.back(), card.controlLatch());
            EXPECT_EQ(decodeSerialWord(bytes, card.controlLatch()),
                      0xA60000u | (c.n & DIVIDER_MASK))
                << "frequency " << c.frequency;
        }
    }
    EXPECT_EQ(serialWordFor(8750), 0xA60F57u);
    EXPECT_EQ(serialWordFor(40000) & DIVIDER_MASK, 43u);
}

TEST_F(OpenCard, ReadStatusReturnsTheWholeByteFromOneRead) {
    for (std::uint32_t status : {0x00u, 0x03u, 0xFCu, 0xA5u, 0xFFu}) {
        port.accesses.clear();
        port.status = status;
        EXPECT_EQ(card.readStatus(), status);
        EXPECT_EQ(port.accesses, (std::vector<PortAccess>{{'r', PRIMARY_BASE_PORT, status}}));
    }
}

}  // namespace
