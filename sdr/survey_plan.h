#pragma once

#include <vector>

#include "receiver/band.h"

// One capture of a survey: where the device is tuned and the channels it covers, by rising
// frequency.
struct SurveySpan {
    double centerHz;
    std::vector<Frequency> channels;
};

// Share of the sample rate whose stations a span reads: the device's filter cuts into the rest.
inline constexpr double SURVEY_USABLE_SHARE = 0.8;

// The spans that cover the band's channels once each, from its foot up. Each span is as wide as
// the usable share of the rate allows, with the tuned frequency halfway between two channels,
// so the spike most sticks have at 0 Hz falls where no station is.
std::vector<SurveySpan> planSurvey(const Band& band, double sampleRate);
