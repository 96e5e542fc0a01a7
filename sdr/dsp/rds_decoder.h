#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// RDS data bits to the station name (groups 0A/0B), radio text (groups 2A/2B) and programme
// type.
//
// Blocks of 26 bits carry 16 data bits and a 10-bit check word with an offset that tells the
// block's place in its group (A, B, C or C', D). Synchronisation: two blocks whose check words
// match, in an order and distance that fit. In sync, a block whose syndrome does not match is
// corrected only when the difference is the syndrome of one burst of at most 2 bits, and only
// one block in a group: beyond that a wrong correction is likelier than a right one. When blocks
// keep needing correction or failing, the decoder looks for sync again (that is how a slipped
// bit shows).
//
// What is shown must be right rather than quick: a letter, the programme type, a new programme
// identification (PI) or a new text A/B flag counts once it has come twice the same in a row.
// Only groups whose block A carries the station's PI are read; a new PI forgets everything
// heard, a new A/B flag the radio text. The name appears once all its letters are confirmed, the
// radio text once every letter up to its end is; a radio text not repeated within
// TEXT_TIMEOUT_BITS is dropped. Texts are UTF-8. No allocation after construction.
class RdsDecoder {
public:
    static constexpr std::size_t NAME_LENGTH = 8;
    static constexpr std::size_t TEXT_LENGTH = 64;
    // 12 s at 1187.5 bit/s.
    static constexpr std::uint64_t TEXT_TIMEOUT_BITS = 14250;

    RdsDecoder();

    void execute(std::span<const std::uint8_t> bits);
    void reset();

    std::string_view stationName() const { return nameShown_; }
    std::string_view radioText() const { return textShown_; }
    // 0-31, or -1 before it is known.
    int programmeType() const { return programmeType_.value; }
    // Counts since the last reset, for tests and the benchmark.
    std::uint32_t blocksReceived() const { return blocksReceived_; }
    std::uint32_t blocksCorrected() const { return blocksCorrected_; }
    std::uint32_t blocksLost() const { return blocksLost_; }
    bool synchronised() const { return synchronised_; }

    // The check word with offset for block `offset` (0 A, 1 B, 2 C, 3 D, 4 C'): what a sender
    // appends to 16 data bits. Also used by the synthetic band.
    static std::uint16_t checkWord(std::uint16_t data, int offset);

private:
    // A value that counts once two receptions in a row agree.
    struct Confirmed {
        int value = -1;
        int heard = -1;
        // True when the confirmed value changed.
        bool take(int received);
    };
    template <std::size_t N>
    struct Letters {
        std::array<Confirmed, N> at;
        void clear() { at.fill({}); }
    };

    void takeBit(std::uint8_t bit);
    bool acceptBlock(int expected, bool mayCorrect, std::uint16_t& data);
    void takeGroup();
    bool fromThisStation();
    void takeStationName(std::uint16_t b, std::uint16_t d);
    void takeRadioText(std::uint16_t b, std::uint16_t c, std::uint16_t d);
    void showName();
    void showText();
    void forgetStation();
    void forgetText();

    std::array<std::uint32_t, 1024> burstForSyndrome_{};  // 0: no burst of 2 or fewer bits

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
    bool groupCorrected_ = false;

    Confirmed programmeId_;
    Confirmed programmeType_;
    Letters<NAME_LENGTH> name_;
    Letters<TEXT_LENGTH> text_;
    Confirmed textFlag_;
    std::size_t textCapacity_ = TEXT_LENGTH;
    std::uint64_t lastTextBit_ = 0;
    std::string nameShown_;
    std::string textShown_;

    std::uint32_t blocksReceived_ = 0, blocksCorrected_ = 0, blocksLost_ = 0;
};
