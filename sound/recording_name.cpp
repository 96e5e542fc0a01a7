/*
 * Builds a recording's file name from a cleaned station name, the local start time, a number for
 * repeated attempts and the extension.
 */
#include "sound/recording_name.h"

#include <ctime>

namespace {

// Bytes of the station's part: a file name holds at most 255, and the date, a number and the
// extension follow it.
constexpr std::size_t LONGEST_STATION = 160;

bool continuationByte(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

}  // namespace

std::string fileSafeName(std::string_view text) {
    std::string safe;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass unchanged, so UTF-8 letters survive. Leading dots and spaces are
        // dropped: "..a/b" becomes "a_b".
        if (byte < 0x20 || byte == 0x7F || c == '/') {
            safe += '_';
        } else if (!(safe.empty() && (c == '.' || c == ' '))) {
            safe += c;
        }
    }
    if (safe.size() > LONGEST_STATION) {
        std::size_t cut = LONGEST_STATION;
        // safe[cut] is the first byte to go; if it continues a character, the cut moves back to
        // that character's start. A two-byte letter at 159 and 160 is dropped whole, leaving 159
        // bytes.
        while (cut > 0 && continuationByte(static_cast<unsigned char>(safe[cut]))) {
            --cut;
        }
        safe.resize(cut);
    }
    // Done after the cut, which may itself leave a space at the end.
    while (!safe.empty() && safe.back() == ' ') {
        safe.pop_back();
    }
    return safe.empty() ? "Recording" : safe;
}

std::string recordingFileName(std::string_view station, std::chrono::system_clock::time_point start,
                              std::string_view extension, int attempt) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(start);
    std::tm local{};
    localtime_r(&seconds, &local);
    char when[32];
    // Dots separate the time because some file systems refuse colons in names.
    std::strftime(when, sizeof when, "%Y-%m-%d %H.%M.%S", &local);
    std::string name = fileSafeName(station) + " " + when;
    if (attempt > 1) {
        name += " (" + std::to_string(attempt) + ")";
    }
    return name + "." + std::string(extension);
}
