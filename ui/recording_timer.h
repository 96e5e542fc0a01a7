#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "receiver/frequency.h"

// A recording set to start at a time, for a while, on a station: a frequency or a preset.
struct RecordingTimer {
    std::int64_t start = 0;  // seconds since the epoch
    std::uint32_t seconds = 0;
    Frequency frequency = 0;  // 0: the preset names the station
    std::uint8_t preset = 0;  // 1-12; 0: the frequency does
    bool operator==(const RecordingTimer&) const = default;

    std::int64_t end() const { return start + seconds; }
};

// Timers longer than a day are refused: that is no radio programme.
inline constexpr std::uint32_t LONGEST_TIMED_RECORDING = 24 * 60 * 60;

// "HH:MM", 00:00 to 23:59.
std::optional<int> minuteOfDay(const std::string& text);
// "90" (minutes), "90m", "1h", "1h30m", "45s", "1:30" (hours and minutes); a second to a day.
std::optional<std::uint32_t> durationSeconds(const std::string& text);
// The next time the clock shows that minute of the day, in local time: today or tomorrow.
std::int64_t nextOccurrence(int minuteOfDay, std::chrono::system_clock::time_point now);

// "99.10 MHz at 14:00 on 2024-05-01 for 1 h 30 min" (preset N instead of the frequency).
std::string describeTimer(const RecordingTimer& timer);
