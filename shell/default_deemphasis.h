#pragma once

#include <string_view>

// The de-emphasis of the band plan where the listener lives, from the two-letter ISO 3166 code
// of the locale's territory: 75 us in the Americas (ITU Region 2) and South Korea, 50 us
// everywhere else and where the territory is not known.
int defaultDeemphasisMicroseconds(std::string_view territory);
