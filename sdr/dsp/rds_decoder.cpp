#include "sdr/dsp/rds_decoder.h"

#include <algorithm>

namespace {

constexpr int BLOCK_BITS = 26;
constexpr std::uint32_t BLOCK_MASK = (1u << BLOCK_BITS) - 1;
constexpr std::uint32_t GENERATOR = 0x5B9;  // x^10 + x^8 + x^7 + x^5 + x^4 + x^3 + 1
constexpr std::uint16_t OFFSETS[5] = {0x0FC, 0x198, 0x168, 0x1B4, 0x350};  // A B C D C'
constexpr int C_PRIME = 4;
constexpr int LARGEST_BURST = 5;
// Doubt grows by one for a corrected block and by two for a lost one, and an intact block clears
// it. A corrected block counts as doubtful because a slipped bit makes blocks that look like
// correctable bursts about half the time.
constexpr int DOUBT_TO_LOSE_SYNC = 12;

// data x^10 mod g.
std::uint16_t remainderOf(std::uint16_t data) {
    std::uint32_t r = std::uint32_t{data} << 10;
    for (int bit = 25; bit >= 10; --bit) {
        if (r & (1u << bit)) {
            r ^= GENERATOR << (bit - 10);
        }
    }
    return static_cast<std::uint16_t>(r);
}

// Zero for a codeword without offset; the offset word for an intact block.
std::uint16_t syndromeOf(std::uint32_t block) {
    return remainderOf(static_cast<std::uint16_t>(block >> 10)) ^ (block & 0x3FF);
}

// The block number (0-3) an offset belongs to; C' is a C.
int placeOf(int offset) {
    return offset == C_PRIME ? 2 : offset;
}

char rdsCharacter(std::uint8_t byte) {
    return byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : ' ';
}

}  // namespace

std::uint16_t RdsDecoder::checkWord(std::uint16_t data, int offset) {
    return remainderOf(data) ^ OFFSETS[offset];
}

RdsDecoder::RdsDecoder() {
    for (int length = 1; length <= LARGEST_BURST; ++length) {
        for (std::uint32_t inner = 0; inner < (1u << (length > 2 ? length - 2 : 0)); ++inner) {
            std::uint32_t pattern = length == 1 ? 1 : (1u | inner << 1 | 1u << (length - 1));
            for (int shift = 0; shift + length <= BLOCK_BITS; ++shift) {
                std::uint32_t burst = pattern << shift;
                std::uint32_t& slot = burstForSyndrome_[syndromeOf(burst)];
                // Two bursts with one syndrome: correct neither.
                slot = slot == 0 ? burst : 0xFFFFFFFF;
            }
        }
    }
    for (std::uint32_t& slot : burstForSyndrome_) {
        if (slot == 0xFFFFFFFF) {
            slot = 0;
        }
    }
    reset();
}

void RdsDecoder::reset() {
    register_ = 0;
    bitCount_ = 0;
    synchronised_ = false;
    doubt_ = 0;
    candidateBlock_ = -1;
    groupValid_.fill(false);
    name_.fill(' ');
    nameSegments_ = 0;
    nameComplete_ = false;
    text_.fill(' ');
    textSegments_ = 0;
    textFlag_ = -1;
    textEnd_ = NO_END;
    textLength_ = 0;
    blocksReceived_ = blocksCorrected_ = blocksLost_ = 0;
}

std::string_view RdsDecoder::stationName() const {
    return nameComplete_ ? std::string_view(name_.data(), name_.size()) : std::string_view();
}

std::string_view RdsDecoder::radioText() const {
    return std::string_view(text_.data(), textLength_);
}

void RdsDecoder::execute(std::span<const std::uint8_t> bits) {
    for (std::uint8_t bit : bits) {
        takeBit(bit);
    }
}

void RdsDecoder::takeBit(std::uint8_t bit) {
    register_ = ((register_ << 1) | (bit & 1)) & BLOCK_MASK;
    ++bitCount_;
    if (!synchronised_) {
        if (bitCount_ < BLOCK_BITS) {
            return;
        }
        std::uint16_t syndrome = syndromeOf(register_);
        for (int offset = 0; offset < 5; ++offset) {
            if (syndrome != OFFSETS[offset]) {
                continue;
            }
            int place = placeOf(offset);
            std::uint64_t distance = bitCount_ - candidateEnd_;
            if (candidateBlock_ >= 0 && distance % BLOCK_BITS == 0 && distance <= 4 * BLOCK_BITS &&
                (candidateBlock_ + distance / BLOCK_BITS) % 4 == static_cast<unsigned>(place)) {
                synchronised_ = true;
                doubt_ = 0;
                groupValid_.fill(false);
                nextBlock_ = place;
                bitsToNext_ = 0;  // take this block now
            } else {
                candidateEnd_ = bitCount_;
                candidateBlock_ = place;
            }
            break;
        }
        if (!synchronised_) {
            return;
        }
    } else if (--bitsToNext_ > 0) {
        return;
    }

    std::uint16_t data = 0;
    int place = nextBlock_;
    if (place == 0) {
        groupValid_.fill(false);
    }
    std::uint32_t corrected = blocksCorrected_;
    bool good = acceptBlock(place, data);
    group_[place] = data;
    groupValid_[place] = good;
    doubt_ = !good ? doubt_ + 2 : blocksCorrected_ != corrected ? doubt_ + 1 : 0;
    if (doubt_ >= DOUBT_TO_LOSE_SYNC) {
        synchronised_ = false;
        candidateBlock_ = -1;
    }
    if (place == 3) {
        takeGroup();
    }
    nextBlock_ = (place + 1) % 4;
    bitsToNext_ = BLOCK_BITS;
}

bool RdsDecoder::acceptBlock(int place, std::uint16_t& data) {
    std::uint16_t syndrome = syndromeOf(register_);
    data = static_cast<std::uint16_t>(register_ >> 10);
    int offsets[2] = {place, place == 2 ? C_PRIME : -1};
    for (int offset : offsets) {
        if (offset >= 0 && syndrome == OFFSETS[offset]) {
            ++blocksReceived_;
            return true;
        }
    }
    for (int offset : offsets) {
        if (offset < 0) {
            continue;
        }
        std::uint32_t burst = burstForSyndrome_[syndrome ^ OFFSETS[offset]];
        if (burst != 0) {
            data = static_cast<std::uint16_t>((register_ ^ burst) >> 10);
            ++blocksReceived_;
            ++blocksCorrected_;
            return true;
        }
    }
    ++blocksLost_;
    return false;
}

void RdsDecoder::takeGroup() {
    if (!groupValid_[1]) {
        return;
    }
    std::uint16_t b = group_[1];
    int type = b >> 12;
    bool versionB = (b >> 11) & 1;
    if (type == 0 && groupValid_[3]) {
        takeStationName(b, group_[3]);
    } else if (type == 2 && groupValid_[3] && (versionB || groupValid_[2])) {
        takeRadioText(b, versionB ? 0 : group_[2], group_[3]);
    }
}

void RdsDecoder::takeStationName(std::uint16_t b, std::uint16_t d) {
    int segment = b & 3;
    name_[2 * segment] = rdsCharacter(static_cast<std::uint8_t>(d >> 8));
    name_[2 * segment + 1] = rdsCharacter(static_cast<std::uint8_t>(d));
    nameSegments_ |= static_cast<std::uint8_t>(1u << segment);
    nameComplete_ = nameComplete_ || nameSegments_ == 0xF;
}

void RdsDecoder::takeRadioText(std::uint16_t b, std::uint16_t c, std::uint16_t d) {
    bool versionB = (b >> 11) & 1;
    int flag = (b >> 4) & 1;
    if (flag != textFlag_) {  // the station starts a new text
        text_.fill(' ');
        textSegments_ = 0;
        textEnd_ = NO_END;
        textLength_ = 0;
        textFlag_ = flag;
    }
    int segment = b & 0xF;
    std::size_t width = versionB ? 2 : 4;
    std::uint8_t bytes[4] = {static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c),
                             static_cast<std::uint8_t>(d >> 8), static_cast<std::uint8_t>(d)};
    const std::uint8_t* piece = versionB ? bytes + 2 : bytes;
    std::size_t capacity = 16 * width;
    std::size_t end = capacity;
    for (std::size_t i = 0; i < width; ++i) {
        std::size_t at = segment * width + i;
        if (piece[i] == 0x0D) {
            end = at;
            break;
        }
        text_[at] = rdsCharacter(piece[i]);
    }
    textSegments_ |= static_cast<std::uint16_t>(1u << segment);
    if (end < capacity) {
        textEnd_ = end;
    }
    // Complete once every segment up to the end has come; trailing spaces are not shown.
    std::size_t last = std::min(textEnd_, capacity);
    std::size_t needed = (last + width - 1) / width;
    bool complete = last > 0;
    for (std::size_t s = 0; s < needed; ++s) {
        complete = complete && (textSegments_ & (1u << s));
    }
    if (complete) {
        while (last > 0 && text_[last - 1] == ' ') {
            --last;
        }
        textLength_ = last;
    }
}
