/*
 * Produces an endless RDS bit stream, one bit per nextBit() call, that carries a station's name,
 * programme type and text. nextGroup() builds four blocks at a time from the stored fields, so a
 * change made by sendStation() or sendText() is heard from the next group on.
 */
#include "sdr/virtual/rds_encoder.h"

#include <algorithm>

#include "sdr/dsp/rds_decoder.h"

RdsEncoder::RdsEncoder(std::uint16_t programmeId, const std::string& name, const std::string& text,
                       int programmeType)
    : programmeType_(programmeType) {
    sendStation(programmeId, name, text);
}

void RdsEncoder::sendStation(std::uint16_t programmeId, const std::string& name,
                             const std::string& text) {
    programmeId_ = programmeId;
    name_.fill(' ');
    std::copy_n(name.begin(), std::min(name.size(), name_.size()), name_.begin());
    sendText(text);
}

void RdsEncoder::sendText(const std::string& text) {
    text_.fill(' ');
    std::size_t length = std::min(text.size(), text_.size());
    std::copy_n(text.begin(), length, text_.begin());
    // The carriage return ends a text that does not fill the field: "HELLO" becomes 6 characters,
    // hence 2 segments of four. An empty text has no segments, and nextGroup() then sends only the
    // name.
    if (length > 0 && length < text_.size()) {
        text_[length++] = '\r';
    }
    textSegments_ = static_cast<int>((length + 3) / 4);
    textFlag_ = !textFlag_;
}

void RdsEncoder::setBitErrorRate(double rate, std::uint32_t seed) {
    errors_.seed(seed);
    flip_ = std::bernoulli_distribution(rate);
}

void RdsEncoder::nextGroup() {
    // 0A and 2A by turns: the name's four pieces come round every eight groups.
    int turn = groupIndex_ / 2;
    auto common = static_cast<std::uint16_t>(programmeType_ << 5);
    std::uint16_t b, c, d;
    if (groupIndex_ % 2 == 0 || textSegments_ == 0) {
        int segment = turn % 4;
        b = static_cast<std::uint16_t>(0x0000 | common | 1u << 3 | segment);  // music, segment
        c = 0xE0CD;  // no alternative frequencies
        // Through an unsigned byte, since a negative char would spread its sign over the other
        // letter.
        d = static_cast<std::uint16_t>(static_cast<std::uint8_t>(name_[2 * segment]) << 8 |
                                       static_cast<std::uint8_t>(name_[2 * segment + 1]));
    } else {
        int segment = turn % textSegments_;
        b = static_cast<std::uint16_t>(0x2000 | common | textFlag_ << 4 | segment);
        auto at = [&](int i) { return static_cast<std::uint8_t>(text_[4 * segment + i]); };
        c = static_cast<std::uint16_t>(at(0) << 8 | at(1));
        d = static_cast<std::uint16_t>(at(2) << 8 | at(3));
    }
    std::uint16_t data[4] = {programmeId_, b, c, d};
    for (int i = 0; i < 4; ++i) {
        blocks_[i] = std::uint32_t{data[i]} << 10 | RdsDecoder::checkWord(data[i], i);
    }
    // The cycle is a multiple of both segment counts, so neither is cut short: 6 text segments
    // give 48 groups, 24 turns.
    groupIndex_ = (groupIndex_ + 1) % (8 * std::max(textSegments_, 4));
    bit_ = 0;
}

std::uint8_t RdsEncoder::nextBit() {
    if (bit_ == 104) {
        nextGroup();
    }
    // Each block is 26 bits, highest first: bit 27 is block 1, position 24.
    int block = bit_ / 26, position = 25 - bit_ % 26;
    ++bit_;
    // Errors hit data and check bits alike; at rate 0 no random number is drawn.
    bool flipped = flip_.p() > 0 && flip_(errors_);
    return static_cast<std::uint8_t>((blocks_[block] >> position & 1) ^ flipped);
}
