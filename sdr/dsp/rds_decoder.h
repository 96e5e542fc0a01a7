#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// RDS data bits to the station name (groups 0A/0B) and radio text (groups 2A/2B).
//
// Blocks of 26 bits carry 16 data bits and a 10-bit check word with an offset that tells the
// block's place in its group (A, B, C or C', D). Synchronisation: two blocks whose check words
// match, in an order and distance that fit. In sync, a block whose syndrome does not match is
// corrected when the difference is the syndrome of one burst of up to 5 bits. When blocks keep
// needing correction or failing, the decoder looks for sync again (that is how a slipped bit
// shows).
//
// The station name appears once all four of its pieces have arrived; the radio text once every
// piece up to its end has. Both are cleared by reset(). No allocation after construction.
class RdsDecoder {
public:
    static constexpr std::size_t NAME_LENGTH = 8;
    static constexpr std::size_t TEXT_LENGTH = 64;

    RdsDecoder();

    void execute(std::span<const std::uint8_t> bits);
    void reset();

    std::string_view stationName() const;
    std::string_view radioText() const;
    // Counts since the last reset, for tests and the benchmark.
    std::uint32_t blocksReceived() const { return blocksReceived_; }
    std::uint32_t blocksCorrected() const { return blocksCorrected_; }
    std::uint32_t blocksLost() const { return blocksLost_; }
    bool synchronised() const { return synchronised_; }

    // The check word with offset for block `offset` (0 A, 1 B, 2 C, 3 D, 4 C'): what a sender
    // appends to 16 data bits. Also used by the synthetic band.
    static std::uint16_t checkWord(std::uint16_t data, int offset);

private:
    void takeBit(std::uint8_t bit);
    bool acceptBlock(int expected, std::uint16_t& data);
    void takeGroup();
    void takeStationName(std::uint16_t b, std::uint16_t d);
    void takeRadioText(std::uint16_t b, std::uint16_t c, std::uint16_t d);

    static constexpr std::size_t NO_END = ~std::size_t{0};

    std::array<std::uint32_t, 1024> burstForSyndrome_{};  // 0: no burst of 5 or fewer bits

    std::uint32_t register_ = 0;  // the last 26 bits
    std::uint64_t bitCount_ = 0;
    bool synchronised_ = false;
    int nextBlock_ = 0;
    int bitsToNext_ = 0;
    int doubt_ = 0;
    // The last block found while looking for sync: where it ended and which it was.
    std::uint64_t candidateEnd_ = 0;
    int candidateBlock_ = -1;

    std::array<std::uint16_t, 4> group_{};
    std::array<bool, 4> groupValid_{};

    std::array<char, NAME_LENGTH> name_{};
    std::uint8_t nameSegments_ = 0;  // bit per segment received
    bool nameComplete_ = false;
    std::array<char, TEXT_LENGTH> text_{};
    std::uint16_t textSegments_ = 0;
    int textFlag_ = -1;
    std::size_t textEnd_ = NO_END;  // where the carriage return came, if it has
    std::size_t textLength_ = 0;    // published length; 0 while incomplete

    std::uint32_t blocksReceived_ = 0, blocksCorrected_ = 0, blocksLost_ = 0;
};
