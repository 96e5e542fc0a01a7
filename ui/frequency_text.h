#pragma once

#include <cstddef>

#include "receiver/frequency.h"

// Room that formatFrequencyText needs: six characters and the terminating zero.
inline constexpr std::size_t FORMATTED_FREQUENCY_SIZE = 7;

// Reads what the user typed into the frequency field. Each decimal digit counts by its place
// relative to the first point: hundreds, tens and units of MHz before it, tenths and then
// hundredths after it (every later place counts as hundredths too). Digits further left and all
// other characters count nothing. Text without a point gives 0.
Frequency parseFrequencyText(const char* text);

// Writes the frequency in MHz with two decimals, such as "87.50", using at most
// FORMATTED_FREQUENCY_SIZE bytes. Below 1 MHz the units digit stays ("0.05"); above 999.99 MHz
// the text is ">999".
void formatFrequencyText(char* buffer, Frequency frequency);
