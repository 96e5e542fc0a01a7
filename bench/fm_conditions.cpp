#include "fm_conditions.h"

#include <cstdio>

#include "sdr/reception.h"
#include "sdr/virtual/synthetic_band.h"

namespace {

std::string named(const char* format, double value) {
    char name[32];
    std::snprintf(name, sizeof name, format, value);
    return name;
}

}  // namespace

std::vector<FmCondition> fmConditions() {
    constexpr double CLEAN = SyntheticBand::CLEAN_CNR_DB;
    std::vector<FmCondition> conditions;
    for (double rate : {2.4e6, 1.024e6, 2.048e6, 3.2e6}) {
        conditions.push_back({named("clean-%.4gMsps", rate / 1e6),
                              rate,
                              CLEAN,
                              {station(WANTED_MHZ, true, 1000, 1500)},
                              1000,
                              true});
    }
    // Neighbours on both sides send other tones, so that their sound counts as damage.
    for (double louderDb : {0.0, 10.0, 20.0}) {
        auto level = static_cast<float>(-12 + louderDb);
        conditions.push_back({named("neighbours-200kHz%+.0fdB", louderDb),
                              2.4e6,
                              CLEAN,
                              {station(WANTED_MHZ - 0.2, true, 2200, 2700, level),
                               station(WANTED_MHZ, true, 1000, 1500),
                               station(WANTED_MHZ + 0.2, true, 3100, 3600, level)},
                              1000,
                              true});
    }
    // One neighbour, above: the channel filter's edge on one side only.
    for (double louderDb : {0.0, 10.0, 20.0}) {
        conditions.push_back({named("one-side-200kHz%+.0fdB", louderDb),
                              2.4e6,
                              CLEAN,
                              {station(WANTED_MHZ, true, 1000, 1500),
                               station(WANTED_MHZ + 0.2, true, 3100, 3600,
                                       static_cast<float>(-12 + louderDb))},
                              1000,
                              true});
    }
    // The same tone on both sides, so that a blend towards mono does not change the measure.
    for (double cnr : {14.0, 12.0, 10.0, 8.0}) {
        conditions.push_back({named("cnr-%.0fdB", cnr),
                              2.4e6,
                              cnr,
                              {station(WANTED_MHZ, true, 1000, 1000)},
                              1000,
                              false});
    }
    // One side modulated, at a level pre-emphasis keeps within full deviation even at 15 kHz.
    for (double hz : {1e3, 3e3, 8e3, 12e3, 15e3}) {
        SyntheticStationSettings s = station(WANTED_MHZ, true, hz, 0);
        s.toneLevel = 0.1f;
        conditions.push_back({named("separation-%.0fkHz", hz / 1e3), 2.4e6, CLEAN, {s}, hz, true});
    }
    return conditions;
}
