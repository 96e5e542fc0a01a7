// RDS of a station just above the FM threshold, at each sample rate a stick commonly runs at:
// the channel comes out at a different rate for each, and with it the RDS filters' split.

#include <gtest/gtest.h>

#include "reception.h"

namespace {

TEST(WeakStationRds, ReadsTheNameWithFewLostBlocksAtEveryCommonRate) {
    for (double rate : {1.024e6, 1.2e6, 1.6e6, 2.048e6, 2.4e6, 3.2e6}) {
        SCOPED_TRACE(rate);
        Reception r({station(97.3, false)}, rate, 15);
        r.tune(97.3e6);
        r.run(3.0);
        const RdsDecoder& rds = r.demodulator.rds();
        EXPECT_EQ(std::string(rds.stationName()), "TESTNAME");
        std::uint32_t all = rds.blocksReceived() + rds.blocksLost();
        ASSERT_GT(all, 0u);
        EXPECT_LT(rds.blocksLost(), all / 20) << "of " << all;
    }
}

}  // namespace
