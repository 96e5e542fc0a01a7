/*
 * Finds the block structure in a stream of bits and gathers the station's details from it. Each
 * bit is shifted into a 26-bit register; out of sync every position is tested as the end of a
 * block, in sync only every 26th. Checked blocks collect in group_, and the fourth hands the group
 * on to be read if its first two blocks are valid. Values then pass through Confirmed before they
 * reach the strings shown, and a change of station or text flag clears what depended on it.
 */
#include "sdr/dsp/rds_decoder.h"

#include "receiver/rds_characters.h"

namespace {

constexpr int BLOCK_BITS = 26;
constexpr std::uint32_t BLOCK_MASK = (1u << BLOCK_BITS) - 1;
constexpr std::uint32_t GENERATOR = 0x5B9;  // x^10 + x^8 + x^7 + x^5 + x^4 + x^3 + 1
constexpr std::uint16_t OFFSETS[5] = {0x0FC, 0x198, 0x168, 0x1B4, 0x350};  // A B C D C'
constexpr int C_PRIME = 4;
constexpr int LARGEST_BURST = 2;
// Doubt grows by one for a corrected block and by two for a lost one, and an intact block clears
// it. A corrected block counts as doubtful because a slipped bit makes blocks that look like
// correctable bursts about half the time.
constexpr int DOUBT_TO_LOSE_SYNC = 12;

// data x^10 mod g.
std::uint16_t remainderOf(std::uint16_t data) {
    std::uint32_t r = std::uint32_t{data} << 10;
    // Long division without carries: each set bit from 25 down to 10 is cancelled by the generator
    // shifted under it, which leaves the remainder in bits 0 to 9.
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

constexpr std::uint8_t END_OF_TEXT = 0x0D;

}  // namespace

std::uint16_t RdsDecoder::checkWord(std::uint16_t data, int offset) {
    return remainderOf(data) ^ OFFSETS[offset];
}

// Fills the table from syndrome to burst: 26 single bits and 25 adjacent pairs, at every place in
// a block.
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
    // Ambiguous syndromes become 0 only now. Cleared earlier, a third burst with the same syndrome
    // would have looked like the only one.
    for (std::uint32_t& slot : burstForSyndrome_) {
        if (slot == 0xFFFFFFFF) {
            slot = 0;
        }
    }
    nameShown_.reserve(NAME_LENGTH * RDS_CHARACTER_BYTES);
    textShown_.reserve(TEXT_LENGTH * RDS_CHARACTER_BYTES);
    reset();
}

// With 5 confirmed, a first 7 is only remembered, a second 7 in a row becomes the value and
// returns true, and a third returns false. 7, 8, 7 confirms nothing.
bool RdsDecoder::Confirmed::take(int received) {
    if (received != heard) {
        heard = received;
        return false;
    }
    bool changed = value != received;
    value = received;
    return changed;
}

// lastTextBit_ and candidateEnd_ may keep old values, since they are read only while textFlag_ or
// candidateBlock_ holds something, and are set along with it.
void RdsDecoder::reset() {
    register_ = 0;
    bitCount_ = 0;
    synchronised_ = false;
    doubt_ = 0;
    candidateBlock_ = -1;
    groupValid_.fill(false);
    groupCorrected_ = false;
    programmeId_ = {};
    forgetStation();
    blocksReceived_ = blocksCorrected_ = blocksLost_ = 0;
}

// programmeId_ stays, because fromThisStation calls this just after confirming the new one.
void RdsDecoder::forgetStation() {
    programmeType_ = {};
    name_.clear();
    nameShown_.clear();
    textFlag_ = {};
    forgetText();
}

void RdsDecoder::forgetText() {
    text_.clear();
    textShown_.clear();
}

void RdsDecoder::execute(std::span<const std::uint8_t> bits) {
    for (std::uint8_t bit : bits) {
        takeBit(bit);
    }
}

void RdsDecoder::takeBit(std::uint8_t bit) {
    register_ = ((register_ << 1) | (bit & 1)) & BLOCK_MASK;
    ++bitCount_;
    // Bits count out of sync too, so a text also expires when the signal is lost. With the flag
    // forgotten, it has to be confirmed afresh.
    if (textFlag_.value >= 0 && bitCount_ - lastTextBit_ > TEXT_TIMEOUT_BITS) {
        textFlag_ = {};
        forgetText();
    }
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
            // A block A ending at bit 100 and a C ending at bit 152 are 52 bits apart, two blocks,
            // and 0 + 2 is the place of C: in sync. Blocks missed in between do no harm, up to a
            // whole group's distance.
            if (candidateBlock_ >= 0 && distance % BLOCK_BITS == 0 && distance <= 4 * BLOCK_BITS &&
                (candidateBlock_ + distance / BLOCK_BITS) % 4 == static_cast<unsigned>(place)) {
                synchronised_ = true;
                doubt_ = 0;
                groupValid_.fill(false);
                groupCorrected_ = false;
                nextBlock_ = place;
                bitsToNext_ = 0;  // take this block now
            } else {
                // A block that does not fit replaces the candidate, so a chance match cannot hold
                // up the search for long.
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
        groupCorrected_ = false;
    }
    std::uint32_t corrected = blocksCorrected_;
    bool good = acceptBlock(place, !groupCorrected_, data);
    groupCorrected_ = groupCorrected_ || blocksCorrected_ != corrected;
    group_[place] = data;
    groupValid_[place] = good;
    // Six lost blocks in a row reach the limit of 12.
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

// Both offsets are tried for an exact match before any correction, so that an intact C' is never
// altered into a C. A lost block leaves its raw bits in data, and the caller marks them invalid.
bool RdsDecoder::acceptBlock(int place, bool mayCorrect, std::uint16_t& data) {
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
        if (offset < 0 || !mayCorrect) {
            continue;
        }
        // The check is linear, so taking the offset out leaves the syndrome of the wrong bits
        // alone: an error in the lowest bit gives 1, whatever the data. It cannot be 0 here, as
        // that would have matched above.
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
    if (!groupValid_[1] || !fromThisStation()) {
        return;
    }
    // For example, 0x2150 is type 2, version A, programme type 10, text flag 1, segment 0.
    std::uint16_t b = group_[1];
    programmeType_.take(b >> 5 & 0x1F);
    int type = b >> 12;
    bool versionB = (b >> 11) & 1;
    if (type == 0 && groupValid_[3]) {
        takeStationName(b, group_[3]);
    } else if (type == 2 && groupValid_[3] && (versionB || groupValid_[2])) {
        takeRadioText(b, versionB ? 0 : group_[2], group_[3]);
    }
}

// Block A names the station; a group whose block A was lost could be anyone's.
bool RdsDecoder::fromThisStation() {
    if (!groupValid_[0]) {
        return false;
    }
    int id = group_[0];
    if (id == programmeId_.value) {
        // Hearing the known station again wipes out a stray other identification. Otherwise two
        // strays with good groups between them would count as two in a row.
        programmeId_.heard = id;
        return true;
    }
    int before = programmeId_.value;
    if (!programmeId_.take(id)) {
        return false;
    }
    // Before the first confirmed identification no group is read, so there is nothing to forget.
    if (before >= 0) {
        forgetStation();
    }
    return true;
}

void RdsDecoder::takeStationName(std::uint16_t b, std::uint16_t d) {
    std::size_t at = 2 * (b & 3u);
    bool changed = name_.at[at].take(d >> 8);
    // take stands to the left of || so that it runs even when the first letter has changed.
    changed = name_.at[at + 1].take(d & 0xFF) || changed;
    if (changed) {
        showName();
    }
}

void RdsDecoder::takeRadioText(std::uint16_t b, std::uint16_t c, std::uint16_t d) {
    int before = textFlag_.value;
    if (textFlag_.take(b >> 4 & 1) && before >= 0) {
        forgetText();  // the station starts a new text
    }
    // The first group with a flipped flag ends here: its letters belong to a text not yet
    // confirmed and must not mix with the old one.
    if ((b >> 4 & 1) != textFlag_.value) {
        return;
    }
    lastTextBit_ = bitCount_;
    bool versionB = (b >> 11) & 1;
    std::size_t width = versionB ? 2 : 4;
    // 64 letters in version A, 32 in B. The last segment, 15, starts at 60 or 30, so the index
    // stays within text_.
    textCapacity_ = 16 * width;
    std::uint8_t bytes[4] = {static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c),
                             static_cast<std::uint8_t>(d >> 8), static_cast<std::uint8_t>(d)};
    const std::uint8_t* piece = versionB ? bytes + 2 : bytes;
    bool changed = false;
    for (std::size_t i = 0; i < width; ++i) {
        changed = text_.at[(b & 0xFu) * width + i].take(piece[i]) || changed;
    }
    if (changed) {
        showText();
    }
}

void RdsDecoder::showName() {
    for (const Confirmed& letter : name_.at) {
        if (letter.value < 0) {
            return;
        }
    }
    nameShown_.clear();
    for (const Confirmed& letter : name_.at) {
        appendRdsCharacter(nameShown_, static_cast<std::uint8_t>(letter.value));
    }
}

// Shown once every letter up to the end is confirmed; trailing spaces are not shown.
void RdsDecoder::showText() {
    std::size_t end = 0;
    // An unconfirmed letter is -1, which never equals the end mark, so a gap before the end is
    // always noticed. Without an end mark the text runs to its full capacity.
    for (; end < textCapacity_ && text_.at[end].value != END_OF_TEXT; ++end) {
        if (text_.at[end].value < 0) {
            textShown_.clear();
            return;
        }
    }
    textShown_.clear();
    for (std::size_t i = 0; i < end; ++i) {
        appendRdsCharacter(textShown_, static_cast<std::uint8_t>(text_.at[i].value));
    }
    // If there are only spaces, find_last_not_of returns npos, and adding 1 wraps to 0, which
    // erases everything.
    textShown_.erase(textShown_.find_last_not_of(' ') + 1);
}
