/*
 * Checks territory codes one by one against the de-emphasis expected for each, 75 or 50
 * microseconds, with the empty code among those giving 50; a failure prints the code it happened
 * on.
 */
#include "shell/default_deemphasis.h"

#include <gtest/gtest.h>

namespace {

TEST(DefaultDeemphasis, SeventyFiveMicrosecondsInTheAmericasAndKoreaFiftyElsewhere) {
    const struct {
        const char* territory;
        int microseconds;
    } cases[] = {
        {"US", 75}, {"CA", 75}, {"MX", 75}, {"BR", 75}, {"AR", 75}, {"CL", 75}, {"PR", 75},
        {"GL", 75}, {"KR", 75}, {"DE", 50}, {"GB", 50}, {"JP", 50}, {"KP", 50}, {"AU", 50},
        {"CN", 50}, {"RU", 50}, {"ZA", 50}, {"ES", 50}, {"PT", 50}, {"", 50},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(defaultDeemphasisMicroseconds(c.territory), c.microseconds) << c.territory;
    }
}

}  // namespace
