/*
 * Turns a text of blank-separated entries into stations in kHz, and offers a fixed list for when
 * there is no such text. Each entry loses its /mono ending, is read as a number and then held
 * against the band. The first entry that fails ends the reading, and its message quotes it as it
 * was written.
 */
#include "receiver/station_list.h"

#include <optional>

#include "receiver/quoted_text.h"

namespace {

constexpr unsigned LOWEST_KHZ = 87500;
constexpr unsigned HIGHEST_KHZ = 108000;
constexpr std::string_view MONO_SUFFIX = "/mono";
// A carriage return is not among these, so it stays in its entry, which is then refused as no
// station.
constexpr std::string_view BLANKS = " \t\n";

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// "99.1" -> 99100. At most three digits before the point and two after it.
std::optional<unsigned> parseMHz(std::string_view text) {
    std::size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string_view decimals =
        point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    // A point must have digits after it: "99" is taken, "99." is not. Three digits at most before
    // it also keep the sum below 1000000, so it cannot overflow.
    if (whole.empty() || whole.size() > 3 || decimals.size() > 2 ||
        (point != std::string_view::npos && decimals.empty())) {
        return std::nullopt;
    }
    unsigned kHz = 0;
    for (char c : whole) {
        if (!isDigit(c)) {
            return std::nullopt;
        }
        kHz = kHz * 10 + static_cast<unsigned>(c - '0');
    }
    kHz *= 1000;
    // The first decimal counts 100 kHz, the second 10: "88.05" gives 88000 + 0 + 50.
    unsigned weight = 100;
    for (char c : decimals) {
        if (!isDigit(c)) {
            return std::nullopt;
        }
        kHz += weight * static_cast<unsigned>(c - '0');
        weight /= 10;
    }
    return kHz;
}

// An invisible character, a carriage return from a file or a no-break space from a web page,
// would leave the quoted entry looking right; it is named.
std::string problemWith(std::string_view entry, std::string_view why) {
    std::string culprit = firstUnusualCharacter(entry);
    return "KXTUNE_VIRTUAL_STATIONS: " + quoted(entry) + " " + std::string(why) +
           (culprit.empty() ? "" : ": it holds " + culprit) +
           ". Write each station in MHz with up to two decimals, optionally followed by /mono, "
           "separated by spaces, for example \"88.10 91.50/mono 99.10\".";
}

}  // namespace

StationListParse parseStationList(std::string_view text) {
    StationListParse result;
    std::size_t at = text.find_first_not_of(BLANKS);
    while (at != std::string_view::npos) {
        std::size_t end = text.find_first_of(BLANKS, at);
        std::string_view entry = text.substr(at, end == std::string_view::npos ? end : end - at);
        // After the last entry `end` is npos; searching from there finds nothing and ends the
        // loop.
        at = text.find_first_not_of(BLANKS, end);

        std::string_view number = entry;
        bool mono = number.ends_with(MONO_SUFFIX);
        if (mono) {
            number.remove_suffix(MONO_SUFFIX.size());
        }
        std::optional<unsigned> kHz = parseMHz(number);
        if (!kHz) {
            result.problem = problemWith(entry, "is not a station");
            // The stations read before the bad entry go too, so a problem never comes with half a
            // list.
            result.stations.clear();
            return result;
        }
        if (*kHz < LOWEST_KHZ || *kHz > HIGHEST_KHZ) {
            result.problem = problemWith(entry, "lies outside the FM band 87.50-108.00 MHz");
            result.stations.clear();
            return result;
        }
        // Stations keep the order of the text, and one named twice is listed twice.
        result.stations.push_back({*kHz, mono});
    }
    return result;
}

std::vector<VirtualStation> builtInStations() {
    return {{88100, false}, {91500, false}, {94700, true}, {99100, false}, {104900, false}};
}
