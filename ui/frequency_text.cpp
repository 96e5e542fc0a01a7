#include "ui/frequency_text.h"

#include <cstring>
#include <initializer_list>

namespace {

constexpr Frequency HIGHEST_FORMATTED_FREQUENCY = 99999;
constexpr char TOO_HIGH_TEXT[] = ">999";
static_assert(sizeof TOO_HIGH_TEXT <= FORMATTED_FREQUENCY_SIZE);

// What a digit is worth at `offset` places from the point: negative offsets lie to its left.
Frequency placeWeight(std::ptrdiff_t offset) {
    switch (offset) {
        case -3:
            return 10000;
        case -2:
            return 1000;
        case -1:
            return 100;
        case 1:
            return 10;
        default:
            return offset > 1 ? 1 : 0;
    }
}

}  // namespace

Frequency parseFrequencyText(const char* text) {
    const char* point = std::strchr(text, '.');
    if (!point) {
        return 0;
    }
    Frequency frequency = 0;
    for (const char* at = text; *at != '\0'; ++at) {
        // A plain byte range test: isdigit would be undefined for bytes above 0x7F.
        if (*at >= '0' && *at <= '9') {
            frequency += static_cast<Frequency>(*at - '0') * placeWeight(at - point);
        }
    }
    return frequency;
}

void formatFrequencyText(char* buffer, Frequency frequency) {
    // Six digits and the point would not fit, so a mark saying "above 999 MHz" stands in.
    if (frequency > HIGHEST_FORMATTED_FREQUENCY) {
        std::memcpy(buffer, TOO_HIGH_TEXT, sizeof TOO_HIGH_TEXT);
        return;
    }
    char* out = buffer;
    bool started = false;
    for (Frequency divisor : {10000u, 1000u, 100u, 10u, 1u}) {
        Frequency digit = frequency / divisor;
        frequency %= divisor;
        // Leading zeros are left out, but never the units of MHz: 5 reads "0.05", not ".05".
        started = started || digit != 0 || divisor == 100;
        if (started) {
            *out++ = static_cast<char>('0' + digit);
        }
        if (divisor == 100) {
            *out++ = '.';
        }
    }
    *out = '\0';
}
