/*
 * Looks the territory up in a fixed list by exact comparison, so a lower-case or empty code gives
 * 50.
 */
#include "shell/default_deemphasis.h"

#include <algorithm>
#include <array>

namespace {

// Keep the size equal to the number of codes: spare elements would be empty strings and match an
// empty territory.
constexpr std::array<std::string_view, 58> SEVENTY_FIVE_MICROSECONDS = {
    "AG", "AI", "AR", "AW", "BB", "BL", "BM", "BO", "BQ", "BR", "BS", "BZ", "CA", "CL", "CO",
    "CR", "CU", "CW", "DM", "DO", "EC", "FK", "GD", "GF", "GL", "GP", "GT", "GY", "HN", "HT",
    "JM", "KN", "KR", "KY", "LC", "MF", "MQ", "MS", "MX", "NI", "PA", "PE", "PM", "PR", "PY",
    "SR", "SV", "SX", "TC", "TT", "UM", "US", "UY", "VC", "VE", "VG", "VI", "GS",
};

}  // namespace

int defaultDeemphasisMicroseconds(std::string_view territory) {
    bool americas = std::find(SEVENTY_FIVE_MICROSECONDS.begin(), SEVENTY_FIVE_MICROSECONDS.end(),
                              territory) != SEVENTY_FIVE_MICROSECONDS.end();
    return americas ? 75 : 50;
}
