#pragma once

#include <array>
#include <cstdint>
#include <string>

// The RDS data a synthetic station sends: groups 0A (station name) and 2A (radio text) taking
// turns, as a stream of bits before differential coding.
class RdsEncoder {
public:
    RdsEncoder(std::uint16_t programmeId, const std::string& name, const std::string& text);

    std::uint8_t nextBit();

private:
    void nextGroup();

    std::uint16_t programmeId_;
    std::array<char, 8> name_{};
    std::array<char, 64> text_{};
    int textSegments_;
    int groupIndex_ = 0;
    std::array<std::uint32_t, 4> blocks_{};
    int bit_ = 104;
};
