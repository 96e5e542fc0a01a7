/*
 * Converts between the table of stick corrections and its stored bytes, and reads and updates
 * those bytes in the profile. Both directions apply the same limits on count, key length and size
 * of correction. Encoding leaves out an entry that breaks them, while decoding refuses the whole
 * value. Keeping a correction decodes what is stored, sets one stick and encodes the table again.
 */
#include "shell/saved_corrections.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

constexpr char APPLICATION[] = "KXTUNE";
constexpr char CORRECTIONS_KEY[] = "STICK_PPM";
constexpr std::uint8_t CORRECTIONS_VERSION = 1;
constexpr std::size_t LONGEST_KEY = 255;
constexpr std::size_t LONGEST_VALUE = 2 + MOST_STICKS * (1 + LONGEST_KEY + sizeof(double));

static_assert(std::endian::native == std::endian::little, "the profile's doubles are stored raw");

// NaN and the infinities fail here too; exactly MOST_PPM in either direction passes.
bool believable(double ppm) {
    return std::isfinite(ppm) && std::fabs(ppm) <= MOST_PPM;
}

std::vector<std::uint8_t> readValue(const ProfileValues& stored) {
    // The spare byte puts a completely filled buffer over LONGEST_VALUE, which decodeCorrections
    // refuses.
    std::vector<std::uint8_t> bytes(LONGEST_VALUE + 1);
    std::optional<std::size_t> read =
        stored.readData(APPLICATION, CORRECTIONS_KEY, bytes.data(), bytes.size());
    bytes.resize(read.value_or(0));
    return bytes;
}

}  // namespace

std::vector<std::uint8_t> encodeCorrections(const StickCorrections& corrections) {
    std::vector<std::uint8_t> bytes{CORRECTIONS_VERSION, 0};
    for (const auto& [stick, ppm] : corrections) {
        // bytes[1] is the running count as well as the stored one, so a skipped entry must not
        // raise it.
        if (bytes[1] == MOST_STICKS || stick.empty() || stick.size() > LONGEST_KEY ||
            !believable(ppm)) {
            continue;
        }
        ++bytes[1];
        bytes.push_back(static_cast<std::uint8_t>(stick.size()));
        bytes.insert(bytes.end(), stick.begin(), stick.end());
        std::uint8_t raw[sizeof ppm];
        std::memcpy(raw, &ppm, sizeof ppm);
        bytes.insert(bytes.end(), raw, raw + sizeof ppm);
    }
    return bytes;
}

std::optional<StickCorrections> decodeCorrections(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 2 || bytes.size() > LONGEST_VALUE || bytes[0] != CORRECTIONS_VERSION ||
        bytes[1] > MOST_STICKS) {
        return std::nullopt;
    }
    StickCorrections corrections;
    std::size_t at = 2;
    for (std::uint8_t i = 0; i < bytes[1]; ++i) {
        if (at == bytes.size()) {
            return std::nullopt;
        }
        std::size_t length = bytes[at++];
        // A key of 8 bytes needs 16 here, itself and its double. `at` never passes the end, so the
        // subtraction cannot wrap.
        if (length == 0 || bytes.size() - at < length + sizeof(double)) {
            return std::nullopt;
        }
        std::string stick(bytes.begin() + static_cast<long>(at),
                          bytes.begin() + static_cast<long>(at + length));
        at += length;
        double ppm;
        std::memcpy(&ppm, bytes.data() + at, sizeof ppm);
        at += sizeof ppm;
        if (!believable(ppm)) {
            return std::nullopt;
        }
        corrections[stick] = ppm;
    }
    // Bytes left over after the counted sticks make the value invalid as a whole.
    if (at != bytes.size()) {
        return std::nullopt;
    }
    return corrections;
}

StickCorrections savedCorrections(const ProfileStore& profile) {
    return decodeCorrections(readValue(profile.reader())).value_or(StickCorrections{});
}

std::string keepCorrection(ProfileStore& profile, const StickCorrection& learnt) {
    return profile.updateEntries(APPLICATION, [&learnt](const ProfileValues& stored) {
        // A stored value that cannot be decoded counts as an empty table, and is replaced by one
        // built from `learnt` alone.
        StickCorrections corrections =
            decodeCorrections(readValue(stored)).value_or(StickCorrections{});
        corrections[learnt.stick] = learnt.ppm;
        return std::vector<ProfileEntry>{{CORRECTIONS_KEY, encodeCorrections(corrections)}};
    });
}
