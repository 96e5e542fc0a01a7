/*
 * Checks the channel grid of CARD_BAND and how bandFor turns a device's tuning ranges into one
 * band, in units of 10 kHz.
 */
#include "receiver/band.h"

#include <gtest/gtest.h>

namespace {

TEST(Band, TheCardsChannelsAreTheOdd100KilohertzOfA200KilohertzGrid) {
    for (Frequency f = 8700; f <= 10900; ++f) {
        // 8750 gives 8760 % 20 = 0, so it is a channel, while 8760 is 10 off.
        EXPECT_EQ(CARD_BAND.offChannel(f), (f + 10) % 20) << f;
    }
    EXPECT_EQ(CARD_BAND.channelCount(), 103u);
}

TEST(Band, EachDeviceGetsTheStretchOfTheFmBandItCovers) {
    const struct {
        const char* device;
        std::vector<TuningRange> ranges;
        Band band;
    } cases[] = {
        {"no range known", {}, CARD_BAND},
        {"87.5-108", {{8750, 10800}}, CARD_BAND},
        {"wide 76-108", {{7600, 10800}}, CARD_BAND},
        {"an Si470x's three bands", {{8750, 10800}, {7600, 10800}, {7600, 9000}}, CARD_BAND},
        {"Japan 76-90", {{7600, 9000}}, {7600, 9000, 9000, 10}},
        {"Japan 76-95", {{7600, 9500}}, {7600, 9500, 9500, 10}},
        {"OIRT 65.8-74", {{6580, 7400}}, {6580, 7400, 7400, 10}},
        {"OIRT and Japan: the one reaching furthest", {{6580, 7400}, {7600, 9000}},
         {7600, 9000, 9000, 10}},
        {"off the grid, 76.05-89.95", {{7605, 8995}}, {7610, 8990, 8995, 10}},
        {"beyond 108: cut there", {{7600, 17000}}, CARD_BAND},
        {"AM only", {{52, 171}}, CARD_BAND},
    };
    // Ends off the grid move inwards: 7605 to 8995 has channels from 7610 to 8990. Without a
    // usable range the card's own band is the answer.
    for (const auto& c : cases) {
        EXPECT_EQ(bandFor(c.ranges), c.band) << c.device;
    }
}

}  // namespace
