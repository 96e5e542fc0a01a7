#pragma once

#include <cstdint>

// A frequency in 10 kHz units (8750 is 87.50 MHz). All arithmetic on it is unsigned 32-bit.
using Frequency = std::uint32_t;
