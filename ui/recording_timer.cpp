/*
 * Turns typed times and lengths into numbers, finds the next moment a time of day comes round, and
 * puts a timer into words. The parsers accept a text whole or return nothing, never a partial
 * value. minuteOfDay yields the minutes after midnight that nextOccurrence takes, and every form
 * of duration ends in the same limit check.
 */
#include "ui/recording_timer.h"

#include <charconv>
#include <ctime>

#include "ui/frequency_text.h"

namespace {

// The whole text must be digits: "07" gives 7, while "5x", " 5", "-5" and a number too large for
// 32 bits give nothing.
std::optional<std::uint32_t> number(std::string_view text) {
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Takes 64 bits so that a huge product is compared before it is narrowed. Zero is refused as well,
// which also catches an empty duration text.
std::optional<std::uint32_t> withinADay(std::uint64_t seconds) {
    if (seconds == 0 || seconds > LONGEST_TIMED_RECORDING) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(seconds);
}

}  // namespace

std::optional<int> minuteOfDay(const std::string& text) {
    std::size_t colon = text.find(':');
    // One or two characters before the colon and exactly two after it: "7:05" gives 425, while
    // "7:5" is refused.
    if (colon == std::string::npos || colon == 0 || colon > 2 || text.size() - colon != 3) {
        return std::nullopt;
    }
    auto hour = number(std::string_view(text).substr(0, colon));
    auto minute = number(std::string_view(text).substr(colon + 1));
    if (!hour || !minute || *hour > 23 || *minute > 59) {
        return std::nullopt;
    }
    return static_cast<int>(*hour * 60 + *minute);
}

std::optional<std::uint32_t> durationSeconds(const std::string& text) {
    // A bare number means minutes, so "90" is 5400 seconds.
    if (auto minutes = number(text)) {
        return withinADay(std::uint64_t{*minutes} * 60);
    }
    if (std::size_t colon = text.find(':'); colon != std::string::npos) {
        auto hours = number(std::string_view(text).substr(0, colon));
        auto minutes = number(std::string_view(text).substr(colon + 1));
        if (!hours || !minutes || *minutes > 59 || text.size() - colon != 3) {
            return std::nullopt;
        }
        return withinADay(std::uint64_t{*hours} * 3600 + *minutes * 60);
    }
    // Numbers each followed by h, m or s, in that order, each at most once.
    std::uint64_t seconds = 0;
    std::string_view rest = text;
    const char units[] = {'h', 'm', 's'};
    const std::uint64_t sizes[] = {3600, 60, 1};
    std::size_t unit = 0;
    while (!rest.empty()) {
        std::size_t digits = rest.find_first_not_of("0123456789");
        // Refuses a unit without a number, and a number without a unit, as at the end of "1h30".
        if (digits == 0 || digits == std::string_view::npos) {
            return std::nullopt;
        }
        // The unit index never goes back, which enforces the order. "1h30m" adds 3600 and 1800; in
        // "30m1h" the search for h starts at s, runs out of units and is refused.
        while (unit < 3 && rest[digits] != units[unit]) {
            ++unit;
        }
        auto count = number(rest.substr(0, digits));
        if (unit == 3 || !count) {
            return std::nullopt;
        }
        seconds += *count * sizes[unit++];
        rest.remove_prefix(digits + 1);
    }
    return withinADay(seconds);
}

std::int64_t nextOccurrence(int minuteOfDay, std::chrono::system_clock::time_point now) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    local.tm_hour = minuteOfDay / 60;
    local.tm_min = minuteOfDay % 60;
    local.tm_sec = 0;
    // Lets mktime work out whether summer time applies at that moment, instead of carrying over
    // the flag that holds now.
    local.tm_isdst = -1;
    std::time_t at = std::mktime(&local);
    // Seconds are zero, so the minute already running counts as past: at 14:30:20, a request for
    // 14:30 means tomorrow. mktime carries a day past the month's end into the next month.
    if (at <= seconds) {
        ++local.tm_mday;
        // mktime has filled the flag in for today, and tomorrow may differ.
        local.tm_isdst = -1;
        at = std::mktime(&local);
    }
    return at;
}

std::string describeTimer(const RecordingTimer& timer) {
    std::string station;
    if (timer.preset != 0) {
        station = "preset " + std::to_string(timer.preset);
    } else {
        char text[FORMATTED_FREQUENCY_SIZE];
        formatFrequencyText(text, timer.frequency);
        station = std::string(text) + " MHz";
    }
    std::time_t start = timer.start;
    std::tm local{};
    localtime_r(&start, &local);
    char when[40];
    std::strftime(when, sizeof when, "at %H:%M on %Y-%m-%d", &local);
    // Rounded up, so 90 seconds reads as "2 min" and not as 1; 5400 seconds reads as "1 h 30 min".
    std::uint32_t minutes = (timer.seconds + 59) / 60;
    std::string length = minutes >= 60 ? std::to_string(minutes / 60) + " h " : "";
    length += std::to_string(minutes % 60) + " min";
    return station + " " + when + " for " + length;
}
