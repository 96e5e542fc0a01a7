#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

struct v4l2_rds;

// Decodes the RDS blocks a V4L2 radio delivers (three bytes each) into the station name and
// radio text, through libv4l2rds, in UTF-8.
class RdsReader {
public:
    RdsReader();
    ~RdsReader();
    RdsReader(const RdsReader&) = delete;
    RdsReader& operator=(const RdsReader&) = delete;

    // Adds what one read() gave. False when it is not a whole number of blocks or a block
    // names no RDS block; whatever whole, sound blocks it holds are still decoded.
    bool add(std::span<const std::uint8_t> bytes);
    // Forgets the station: a retune starts afresh.
    void reset();

    const std::string& stationName() const { return stationName_; }
    const std::string& radioText() const { return radioText_; }
    // 0-31, or -1 before it is known.
    int programmeType() const { return programmeType_; }

private:
    v4l2_rds* decoder_;
    std::string stationName_;
    std::string radioText_;
    int programmeType_ = -1;
};
