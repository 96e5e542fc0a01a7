#pragma once

// The numbers of the FM broadcast signal.

// Peak deviation of a fully modulated station.
inline constexpr double MAX_DEVIATION_HZ = 75000;

inline constexpr double PILOT_HZ = 19000;
inline constexpr double STEREO_SUBCARRIER_HZ = 2 * PILOT_HZ;
inline constexpr double RDS_SUBCARRIER_HZ = 3 * PILOT_HZ;
inline constexpr double RDS_BIT_RATE = RDS_SUBCARRIER_HZ / 48;  // 1187.5 bits per second
inline constexpr double AUDIO_BANDWIDTH_HZ = 15000;

// Levels in the multiplex signal, as fractions of the maximum deviation, that the synthetic band
// sends and the decoder expects: a pilot of 9%, RDS of about 4%.
inline constexpr double PILOT_LEVEL = 0.09;
inline constexpr double RDS_LEVEL = 0.04;
