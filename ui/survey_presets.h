#pragma once

#include <cstddef>
#include <vector>

#include "receiver/band_survey.h"

class TunerDialog;

// The `count` stations with the strongest signal, by rising frequency. Stations whose signal
// was not measured rank below measured ones and among themselves by frequency.
std::vector<Frequency> strongestStations(const std::vector<SurveyedStation>& stations,
                                         std::size_t count);

// Stores the frequencies in presets 1, 2 ... in order, each as the user would: tuned, then Set
// and the preset button; the presets beyond keep what they hold. The tuner then goes back to
// the frequency it was on.
void storeAsPresets(TunerDialog& tuner, const std::vector<Frequency>& frequencies);
