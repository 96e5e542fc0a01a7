/*
 * Drives VirtualCard through a RadioCard and checks what it makes of the bytes written. Bits are
 * shifted in on rising clocks, and a whole word is latched when enable drops. That word sets the
 * received frequency, and the status byte tells whether a station lies within 50 kHz of it.
 */
#include "card/virtual_card.h"

#include <gtest/gtest.h>

#include "card/radio_card.h"

namespace {

constexpr std::uint8_t NO_STATION = 0xFF;
constexpr std::uint8_t STEREO_STATION = 0xFC;
constexpr std::uint8_t MONO_STATION = 0xFD;

// Stations are given in kHz with a flag that is true for mono. The card is left closed because the
// tests open it at different ports.
struct VirtualCardTest : testing::Test {
    VirtualCard virtualCard{{{88100, false}, {91500, true}, {107900, false}}};
    RadioCard card{virtualCard};
};

TEST_F(VirtualCardTest, HearsNothingBeforeTheFirstTune) {
    card.openCard(ALTERNATE_BASE_PORT);
    EXPECT_EQ(card.readStatus(), NO_STATION);
    EXPECT_FALSE(virtualCard.latchedWord());
}

TEST_F(VirtualCardTest, EveryChannelRoundTripsToTheFrequencyItSelects) {
    card.openCard(PRIMARY_BASE_PORT);
    for (Frequency f = 8750; f <= 10790; f += 20) {
        card.tuneTo(f);
        // For 8750 the divider is 3927, and 3927 * 25 kHz less 10700 kHz gives 87475 kHz, the 25
        // kHz shortfall expected below.
        ASSERT_EQ(virtualCard.latchedWord(), serialWordFor(f));
        // On the grid the divider lands one step low: 25 kHz below the channel.
        EXPECT_EQ(virtualCard.receivedKHz(), static_cast<int>(f) * 10 - 25) << f;
        bool station = f == 8810 || f == 9150 || f == 10790;
        std::uint8_t expected = !station ? NO_STATION : f == 9150 ? MONO_STATION : STEREO_STATION;
        EXPECT_EQ(card.readStatus(), expected) << f;
    }
}

TEST_F(VirtualCardTest, OffGridFrequenciesAreHeardWithinFiftyKilohertz) {
    card.openCard(PRIMARY_BASE_PORT);
    // Around the station at 88100, 8817 is received at 88150, exactly 50 kHz away, and still
    // heard; 8818 gives 88175 and is not.
    const struct {
        Frequency frequency;
        int receivedKHz;
        std::uint8_t status;
    } cases[] = {
        {8801, 88000, NO_STATION},     {8803, 88025, NO_STATION},
        {8805, 88025, NO_STATION},     {8815, 88125, STEREO_STATION},
        {8816, 88150, STEREO_STATION}, {8817, 88150, STEREO_STATION},
        {8818, 88175, NO_STATION},     {9151, 91500, MONO_STATION},
        {10785, 107825, NO_STATION},   {10795, 107925, STEREO_STATION},
        {10800, 107975, NO_STATION},
    };
    for (const auto& c : cases) {
        card.tuneTo(c.frequency);
        EXPECT_EQ(virtualCard.receivedKHz(), c.receivedKHz) << c.frequency;
        EXPECT_EQ(card.readStatus(), c.status) << c.frequency;
    }
}

TEST_F(VirtualCardTest, KeepsTheVolumeBitsAndAnswersOnlyAtItsPort) {
    card.openCard(ALTERNATE_BASE_PORT);
    EXPECT_EQ(virtualCard.volumeBits(), 0x04);
    card.setVolume(1);
    // Tuning repeats the volume bits in its serial writes, so they must come through unchanged.
    card.tuneTo(8810);
    EXPECT_EQ(virtualCard.volumeBits(), 0x01);
    EXPECT_EQ(virtualCard.portReadByte(ALTERNATE_BASE_PORT), STEREO_STATION);
    EXPECT_EQ(virtualCard.portReadByte(PRIMARY_BASE_PORT), 0xFF);

    virtualCard.portWriteByte(PRIMARY_BASE_PORT, 0x00);
    EXPECT_EQ(virtualCard.volumeBits(), 0x01);
}

TEST_F(VirtualCardTest, LatchesOnlyAWholeWordWhenEnableDrops) {
    card.openCard(PRIMARY_BASE_PORT);
    card.tuneTo(8810);
    std::uint32_t tuned = *virtualCard.latchedWord();

    // Twelve clocked bits and an end: too short to latch.
    for (int bit = 0; bit < 12; ++bit) {
        // 0x86 is data, enable and the latch value 0x04; 0xC6 adds the clock, and that rise shifts
        // the bit in.
        virtualCard.portWriteByte(PRIMARY_BASE_PORT, 0x86);
        virtualCard.portWriteByte(PRIMARY_BASE_PORT, 0xC6);
    }
    virtualCard.portWriteByte(PRIMARY_BASE_PORT, 0x04);
    EXPECT_EQ(virtualCard.latchedWord(), tuned);

    // Data changes without a rising clock shift nothing.
    for (int bit = 0; bit < 24; ++bit) {
        // Only the data bit changes here. Were these 24 pairs counted as bits, they would make a
        // whole word and replace the tuned one.
        virtualCard.portWriteByte(PRIMARY_BASE_PORT, 0x86);
        virtualCard.portWriteByte(PRIMARY_BASE_PORT, 0x06);
    }
    virtualCard.portWriteByte(PRIMARY_BASE_PORT, 0x04);
    EXPECT_EQ(virtualCard.latchedWord(), tuned);
}

TEST_F(VirtualCardTest, ClosedCardIgnoresRequests) {
    card.openCard(PRIMARY_BASE_PORT);
    card.closeCard();
    EXPECT_EQ(virtualCard.portWriteByte(PRIMARY_BASE_PORT, 0x00), EBADF);
    EXPECT_EQ(virtualCard.portReadByte(PRIMARY_BASE_PORT), 0xFF);
    // Still the latch from the opening, as the refused write of 0x00 changed nothing.
    EXPECT_EQ(virtualCard.volumeBits(), 0x04);
}

}  // namespace
