#include "v4l2/rds_reader.h"

#include <libv4l2rds.h>
#include <linux/videodev2.h>

#include <cstring>

#include "receiver/rds_characters.h"

namespace {

constexpr std::size_t BLOCK_SIZE = sizeof(v4l2_rds_data);

std::string printable(const std::uint8_t* text) {
    // A carriage return ends a radio text that is shorter than its 64 characters.
    std::size_t length = std::strcspn(reinterpret_cast<const char*>(text), "\r");
    std::string shown = rdsText({text, length});
    // Names are padded with spaces to their fixed length.
    shown.erase(shown.find_last_not_of(' ') + 1);
    return shown;
}

bool namesABlock(const v4l2_rds_data& block) {
    if (block.block & V4L2_RDS_BLOCK_ERROR) {
        return true;  // the receiver says it could not read it; the decoder skips it
    }
    return (block.block & V4L2_RDS_BLOCK_MSK) <= V4L2_RDS_BLOCK_C_ALT;
}

}  // namespace

RdsReader::RdsReader() : decoder_(v4l2_rds_create(false)) {}

RdsReader::~RdsReader() {
    v4l2_rds_destroy(decoder_);
}

bool RdsReader::add(std::span<const std::uint8_t> bytes) {
    bool sound = bytes.size() % BLOCK_SIZE == 0;
    for (std::size_t at = 0; at + BLOCK_SIZE <= bytes.size(); at += BLOCK_SIZE) {
        v4l2_rds_data block{bytes[at], bytes[at + 1], bytes[at + 2]};
        if (!namesABlock(block)) {
            sound = false;
            continue;
        }
        std::uint32_t updated = v4l2_rds_add(decoder_, &block);
        if ((updated & V4L2_RDS_PS) && (decoder_->valid_fields & V4L2_RDS_PS)) {
            stationName_ = printable(decoder_->ps);
        }
        if ((updated & V4L2_RDS_RT) && (decoder_->valid_fields & V4L2_RDS_RT)) {
            radioText_ = printable(decoder_->rt);
        }
        if (decoder_->valid_fields & V4L2_RDS_PTY) {
            programmeType_ = decoder_->pty;
        }
    }
    return sound;
}

void RdsReader::reset() {
    v4l2_rds_reset(decoder_, false);
    stationName_.clear();
    radioText_.clear();
    programmeType_ = -1;
}
