#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>

// The RDS data a synthetic station sends: groups 0A (station name) and 2A (radio text) taking
// turns, or 0A alone while it has no text, as a stream of bits before differential coding. A
// new text toggles the A/B flag, as a broadcaster's encoder does; bit errors as reception makes
// them can be mixed in.
class RdsEncoder {
public:
    RdsEncoder(std::uint16_t programmeId, const std::string& name, const std::string& text,
               int programmeType = 10);

    // From the next group on: another station (a new PI), or the same one with a new text.
    void sendStation(std::uint16_t programmeId, const std::string& name, const std::string& text);
    void sendText(const std::string& text);
    // Each bit from now on is flipped with this probability.
    void setBitErrorRate(double rate, std::uint32_t seed);

    std::uint8_t nextBit();

private:
    void nextGroup();

    std::uint16_t programmeId_;
    int programmeType_;
    std::array<char, 8> name_{};
    std::array<char, 64> text_{};
    int textSegments_ = 0;
    bool textFlag_ = false;
    int groupIndex_ = 0;
    std::array<std::uint32_t, 4> blocks_{};
    int bit_ = 104;
    std::mt19937 errors_;
    std::bernoulli_distribution flip_{0};
};
