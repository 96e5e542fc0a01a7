/*
 * Packs the timed recordings into one profile value and unpacks them again. Saving appends the
 * fields of each timer in a fixed order, and loading takes them back in that same order, so the
 * two functions must change together.
 */
#include "shell/recording_timer_store.h"

#include <cstdint>

namespace {

constexpr char APPLICATION[] = "KXTUNE";
constexpr char TIMERS_KEY[] = "TIMERS";
// 8 + 4 + 4 + 1, the widths that loadRecordingTimers takes.
constexpr std::size_t TIMER_BYTES = 17;
constexpr std::size_t MOST_TIMERS = 64;

template <typename Number>
void put(std::vector<std::uint8_t>& bytes, Number value) {
    auto bits = static_cast<std::uint64_t>(value);
    for (std::size_t i = 0; i < sizeof(Number); ++i) {
        bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
}

// Moves the caller's pointer past the number; the caller makes sure beforehand that enough bytes
// are left.
template <typename Number>
Number take(const std::uint8_t*& bytes) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < sizeof(Number); ++i) {
        bits |= std::uint64_t{bytes[i]} << (8 * i);
    }
    bytes += sizeof(Number);
    return static_cast<Number>(bits);
}

}  // namespace

std::vector<RecordingTimer> loadRecordingTimers(const ProfileStore& profile) {
    std::uint8_t stored[TIMER_BYTES * MOST_TIMERS];
    std::size_t length =
        profile.reader().readData(APPLICATION, TIMERS_KEY, stored, sizeof stored).value_or(0);
    // A stored length of 40 gives two timers (34 bytes) and leaves the last 6 bytes unread.
    std::vector<RecordingTimer> timers;
    // Whatever the value holds, only whole timers are read.
    for (const std::uint8_t* next = stored; next + TIMER_BYTES <= stored + length;) {
        RecordingTimer timer;
        timer.start = take<std::int64_t>(next);
        timer.seconds = take<std::uint32_t>(next);
        timer.frequency = take<std::uint32_t>(next);
        timer.preset = take<std::uint8_t>(next);
        timers.push_back(timer);
    }
    return timers;
}

std::string saveRecordingTimers(ProfileStore& profile, const std::vector<RecordingTimer>& timers) {
    ProfileEntry entry{TIMERS_KEY, {}};
    for (const RecordingTimer& timer : timers) {
        // put takes its width from the field's type, so a field of another width would shift all
        // that follows it.
        put(entry.value, timer.start);
        put(entry.value, timer.seconds);
        put(entry.value, timer.frequency);
        put(entry.value, timer.preset);
    }
    return profile.writeEntries(APPLICATION, {&entry, 1});
}
