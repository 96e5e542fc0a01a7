/*
 * Cuts a band into spans of an even number of channels, half on each side of the tuned frequency.
 */
#include "sdr/survey_plan.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double HERTZ_PER_UNIT = 10e3;
}

std::vector<SurveySpan> planSurvey(const Band& band, double sampleRate) {
    double spacingHz = band.spacing * HERTZ_PER_UNIT;
    double reach = SURVEY_USABLE_SHARE / 2 * sampleRate;
    // Channels on each side of the tuned frequency: at half a spacing, one and a half, ...
    auto perSide = static_cast<Frequency>(std::max(0.0, std::floor(reach / spacingHz - 0.5)) + 1);
    // At 2.4 MHz and 100 kHz spacing the reach is 960 kHz: floor(9.6 - 0.5) + 1 gives 10 a side,
    // the outermost 950 kHz away. A rate too low for that still gets one a side.
    Frequency perSpan = 2 * perSide;
    std::vector<SurveySpan> spans;
    for (Frequency first = 0; first < band.channelCount(); first += perSpan) {
        SurveySpan span;
        Frequency foot = band.lowest + first * band.spacing;
        span.centerHz = (foot + (perSide - 0.5) * band.spacing) * HERTZ_PER_UNIT;
        for (Frequency i = first; i < std::min(first + perSpan, band.channelCount()); ++i) {
            span.channels.push_back(band.lowest + i * band.spacing);
        }
        spans.push_back(std::move(span));
    }
    return spans;
}
