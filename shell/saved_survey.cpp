/*
 * Turns a band survey, its stations and its spectrum levels, into one profile value and back.
 * Writer appends numbers and length-prefixed texts, and Reader takes them off in the same order,
 * checking the bytes left. Numbers are copied raw, in the machine's own byte order and at the
 * width of their C++ type, so encodeSurvey, readStation and decodeSurvey must agree on types as
 * well as order. A value that does not decode completely is dropped whole, and SavedSurvey::last
 * then gives an empty survey.
 */
#include "shell/saved_survey.h"

#include <cstring>
#include <set>
#include <string>
#include <type_traits>

namespace {

constexpr char APPLICATION[] = "KXTUNE";
constexpr char SURVEY_KEY[] = "SURVEY";
constexpr std::uint8_t SURVEY_VERSION = 1;
// Far more than a spectrum of the whole band holds; a longer value is not read.
constexpr std::size_t LONGEST_SURVEY = 8u << 20;

// Bits of a station's flags byte; a stereo station with a measured signal has 0x03.
constexpr std::uint8_t STEREO = 0x01;
constexpr std::uint8_t MEASURED = 0x02;

class Writer {
public:
    // The type of the argument decides how many bytes are stored, which is why callers cast
    // wherever the field's own type is not the stored one.
    template <typename T>
    void put(T value) {
        static_assert(std::is_arithmetic_v<T>);
        std::uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        bytes.insert(bytes.end(), raw, raw + sizeof(T));
    }
    // Cut to the longest text its length can say.
    template <typename Length>
    void text(const std::string& value) {
        // ~Length{0} cast back to Length is its greatest value: 255 for a one-byte length, 65535
        // for a two-byte one.
        std::size_t length = std::min<std::size_t>(value.size(), Length(~Length{0}));
        put(static_cast<Length>(length));
        bytes.insert(bytes.end(), value.begin(), value.begin() + static_cast<long>(length));
    }
    std::vector<std::uint8_t> bytes;
};

// Every read is checked against what is left, so no stored length reaches past the value.
class Reader {
public:
    // Keeps a reference only, so the bytes must outlive the Reader.
    explicit Reader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

    template <typename T>
    bool get(T& value) {
        // at_ never passes the end, so the subtraction cannot wrap. On failure neither the value
        // nor the position changes.
        if (bytes_.size() - at_ < sizeof(T)) {
            return false;
        }
        std::memcpy(&value, bytes_.data() + at_, sizeof(T));
        at_ += sizeof(T);
        return true;
    }
    template <typename Length>
    bool text(std::string& value) {
        Length length;
        // The length is already consumed when the text proves too short, so a caller has to give
        // up after a failure.
        if (!get(length) || bytes_.size() - at_ < length) {
            return false;
        }
        value.assign(bytes_.begin() + static_cast<long>(at_),
                     bytes_.begin() + static_cast<long>(at_ + length));
        at_ += length;
        return true;
    }
    // Whether `count` items of at least `size` bytes each can still follow.
    bool holds(std::uint32_t count, std::size_t size) const {
        // Dividing what is left avoids a product of count and size that could overflow. With 100
        // bytes left and 25 to a station, a count of 4 passes and 5 does not.
        return count <= (bytes_.size() - at_) / size;
    }
    bool atEnd() const { return at_ == bytes_.size(); }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t at_ = 0;
};

// A measure names its unit by a text that lives as long as the program.
const char* lastingUnit(const std::string& unit) {
    // A set's elements stay where they are when others are added, and none is removed here, so the
    // pointer stays valid. Equal units share one entry.
    static std::set<std::string> units;
    return units.insert(unit).first->c_str();
}

bool readStation(Reader& in, SurveyedStation& station) {
    std::int8_t programmeType;
    std::uint8_t flags;
    double value;
    double fullScale;
    std::string unit;
    // The reads run from left to right and stop at the first failure; their order is that of
    // encodeSurvey.
    if (!in.get(station.frequency) || !in.get(programmeType) || !in.get(flags) ||
        !in.get(value) || !in.get(fullScale) || !in.text<std::uint8_t>(unit) ||
        !in.text<std::uint16_t>(station.name)) {
        return false;
    }
    station.programmeType = programmeType;
    station.stereo = flags & STEREO;
    // The value, full scale and unit are stored even for an unmeasured station, so they are read
    // in any case and dropped here.
    if (flags & MEASURED) {
        station.signal = SignalMeasure{value, fullScale, lastingUnit(unit)};
    }
    return true;
}

}  // namespace

std::vector<std::uint8_t> encodeSurvey(const SurveyResult& result) {
    Writer out;
    out.put(SURVEY_VERSION);
    out.put(static_cast<std::uint32_t>(result.stations.size()));
    for (const SurveyedStation& station : result.stations) {
        out.put(station.frequency);
        out.put(static_cast<std::int8_t>(station.programmeType));
        out.put(static_cast<std::uint8_t>((station.stereo ? STEREO : 0) |
                                          (station.signal ? MEASURED : 0)));
        // Zeros and an empty unit fill the place of a missing measure, so that the fields after it
        // are found the same way for each station.
        out.put(station.signal ? station.signal->value : 0.0);
        out.put(station.signal ? station.signal->fullScale : 0.0);
        out.text<std::uint8_t>(station.signal ? station.signal->unit : "");
        out.text<std::uint16_t>(station.name);
    }
    out.text<std::uint8_t>(result.levelUnit);
    out.put(static_cast<std::uint32_t>(result.levels.size()));
    for (const BandLevel& level : result.levels) {
        out.put(level.megahertz);
        out.put(level.level);
    }
    return out.bytes;
}

std::optional<SurveyResult> decodeSurvey(const std::vector<std::uint8_t>& bytes) {
    // The bytes of a station whose unit and name are both empty, 25 in all; it must follow any
    // change to the fields.
    constexpr std::size_t SHORTEST_STATION = 4 + 1 + 1 + 8 + 8 + 1 + 2;
    constexpr std::size_t LEVEL = 8 + 4;
    Reader in(bytes);
    SurveyResult result;
    std::uint8_t version;
    std::uint32_t stations;
    // The count is checked against the bytes left before the resize below, so a damaged count
    // cannot ask for a huge table.
    if (!in.get(version) || version != SURVEY_VERSION || !in.get(stations) ||
        !in.holds(stations, SHORTEST_STATION)) {
        return std::nullopt;
    }
    result.stations.resize(stations);
    for (SurveyedStation& station : result.stations) {
        if (!readStation(in, station)) {
            return std::nullopt;
        }
    }
    std::uint32_t levels;
    if (!in.text<std::uint8_t>(result.levelUnit) || !in.get(levels) || !in.holds(levels, LEVEL)) {
        return std::nullopt;
    }
    result.levels.resize(levels);
    for (BandLevel& level : result.levels) {
        // These results need no check: holds has shown that 12 bytes for each level are left.
        in.get(level.megahertz);
        in.get(level.level);
    }
    if (!in.atEnd()) {
        return std::nullopt;
    }
    return result;
}

SurveyResult SavedSurvey::last() const {
    ProfileReader reader = profile_.reader();
    std::optional<std::size_t> size = reader.querySize(APPLICATION, SURVEY_KEY);
    // The size is checked before the buffer is made, so an overlong value costs no memory.
    if (!size || *size > LONGEST_SURVEY) {
        return {};
    }
    std::vector<std::uint8_t> bytes(*size);
    std::optional<std::size_t> read = reader.readData(APPLICATION, SURVEY_KEY, bytes.data(), *size);
    // Cut to what was read; a failed read leaves no bytes, which decodeSurvey refuses for want of
    // a version.
    bytes.resize(read.value_or(0));
    return decodeSurvey(bytes).value_or(SurveyResult{});
}

std::string SavedSurvey::keep(const SurveyResult& result) {
    // The new survey replaces the stored one whole; nothing is merged.
    ProfileEntry entry{SURVEY_KEY, encodeSurvey(result)};
    return profile_.writeEntries(APPLICATION, {&entry, 1});
}
