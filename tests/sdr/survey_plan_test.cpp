#include "sdr/survey_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

// Every channel of the band is read exactly once, where the device passes it cleanly and away
// from the spike at 0 Hz, whatever the rate and the grid.
TEST(SurveyPlan, CoversEveryChannelOnceInsideTheUsableSpanAndOffTheMiddle) {
    const struct {
        Band band;
        double rate;
        std::size_t spans;
    } cases[] = {
        {CARD_BAND, 2.4e6, 11},           // ten channels, 2 MHz, a span
        {CARD_BAND, 1.024e6, 26},         // four channels a span
        {CARD_BAND, 3.2e6, 9},            // twelve channels a span
        {{7600, 9000, 9000, 10}, 2.4e6, 8},  // Japan's band on a 100 kHz grid
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        SCOPED_TRACE(c.band.spacing);
        std::vector<SurveySpan> spans = planSurvey(c.band, c.rate);
        EXPECT_EQ(spans.size(), c.spans);
        std::multiset<Frequency> seen;
        double spacingHz = c.band.spacing * 10e3;
        for (const SurveySpan& span : spans) {
            for (Frequency channel : span.channels) {
                seen.insert(channel);
                double offset = std::fabs(channel * 10e3 - span.centerHz);
                EXPECT_LE(offset, SURVEY_USABLE_SHARE / 2 * c.rate) << channel;
                EXPECT_GE(offset, spacingHz / 2 - 1) << channel;
            }
        }
        ASSERT_EQ(seen.size(), c.band.channelCount());
        Frequency expected = c.band.lowest;
        for (Frequency channel : seen) {
            EXPECT_EQ(channel, expected);
            expected += c.band.spacing;
        }
    }
}

}  // namespace
