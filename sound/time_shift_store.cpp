/*
 * Turns float sound into 16-bit frames in the writer's journal and hands them back as floats from
 * a read position that trails the newest frame. Appending and taking move two running counts,
 * written_ and read_, and the gap between them is the delay, mirrored in an atomic for other
 * threads. Each change of the read position is published to the writer, so that it can fetch from
 * the file what the journal no longer holds.
 */
#include "sound/time_shift_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

constexpr int CHANNELS = 2;
constexpr float FULL_SCALE = 32767.0f;

// An unlinked file: O_TMPFILE where the file system has it, else a named one unlinked at once.
int unlinkedFile(const std::string& directory) {
    int file = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Only these two errors mean that O_TMPFILE itself is not available; with others, a named file
    // is not tried, and errno stays set for the message in open().
    if (file >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) {
        return file;
    }
    std::string name = directory + "/kxtune-pause-XXXXXX";
    file = mkostemp(name.data(), O_CLOEXEC);
    if (file >= 0) {
        unlink(name.c_str());
    }
    return file;
}

}  // namespace

std::unique_ptr<TimeShiftStore> TimeShiftStore::open(const std::string& directory,
                                                     std::uint64_t frames, std::size_t memoryFrames,
                                                     std::string& problem) {
    int file = unlinkedFile(directory);
    if (file < 0) {
        problem = "Live radio cannot be paused: no temporary file can be made in " + directory +
                  " (" + std::strerror(errno) + "). The radio plays on live.";
        return nullptr;
    }
    posix_fadvise(file, 0, 0, POSIX_FADV_SEQUENTIAL);
    // Both lengths serve as divisors of ring positions, so neither may be 0, and the clamp needs
    // its upper bound to be at least 1.
    frames = std::max<std::uint64_t>(frames, 1);
    std::size_t memory = std::clamp<std::uint64_t>(memoryFrames, 1, frames);
    return std::unique_ptr<TimeShiftStore>(new TimeShiftStore(file, frames, memory));
}

// A quarter of the memory reads ahead: seconds of a disk's hiccup at the rates radio plays at.
TimeShiftStore::TimeShiftStore(int file, std::uint64_t frames, std::size_t memoryFrames)
    : frames_(frames), writer_(file, frames, memoryFrames, std::max<std::size_t>(memoryFrames / 4, 1)) {}

std::string TimeShiftStore::describe(int errorNumber) {
    return errorNumber == FELL_BEHIND ? "the disk did not keep up" : std::strerror(errorNumber);
}

bool TimeShiftStore::append(std::span<const float> interleaved) {
    if (errorNumber() != 0) {
        return false;
    }
    std::size_t frames = interleaved.size() / CHANNELS;
    // The journal holds what the file has not yet taken: no frame of it that the store still
    // keeps may be written over.
    std::uint64_t after = written_ + frames;
    // With a journal of 100 frames, 50 stored and 140 written, a block of 10 ends at 150 and fits;
    // one of 11 would overwrite frame 50, which the file still lacks. The second bound matters
    // when the journal is as long as the store: frames about to leave the store need no saving.
    std::uint64_t mustStay = std::max(writer_.stored(), after > frames_ ? after - frames_ : 0);
    if (after > mustStay + writer_.journalFrames()) {
        error_ = FELL_BEHIND;
        return false;
    }
    for (std::size_t i = 0; i < frames; ++i) {
        TimeShiftWriter::Frame& slot = writer_.journalSlot(written_ + i);
        for (int channel = 0; channel < CHANNELS; ++channel) {
            slot[channel] = static_cast<std::int16_t>(std::lrint(
                std::clamp(interleaved[i * CHANNELS + channel], -1.0f, 1.0f) * FULL_SCALE));
        }
    }
    written_ += frames;
    // Announced only once the slots are filled, since the writer may copy them from this moment
    // on.
    writer_.appended(written_);
    // In a store of 1000 frames, 1010 written with read_ at 0 pushes read_ to 10. This moves
    // forward only, so the epoch stays and what was read ahead remains usable.
    if (written_ - read_ > frames_) {
        read_ = written_ - frames_;
        capped_ = true;
        publishReading();
    }
    delay_.store(written_ - read_, std::memory_order_relaxed);
    return true;
}

// Memory first, then what the writer read back from the file; null when neither has it yet.
const TimeShiftWriter::Frame* TimeShiftStore::frameAt(std::uint64_t frame) const {
    if (frame >= written_) {
        return nullptr;
    }
    // With 150 written and a journal of 100, frame 50 is still in memory, while frame 49 has to
    // come from the read-ahead ring.
    if (frame + writer_.journalFrames() >= written_) {
        return &writer_.journalSlot(frame);
    }
    return frame < writer_.readAheadTo(epoch_) ? &writer_.readAheadSlot(frame) : nullptr;
}

std::size_t TimeShiftStore::take(std::span<float> interleaved) {
    std::size_t frames = interleaved.size() / CHANNELS;
    std::size_t given = 0;
    for (; given < frames; ++given) {
        const TimeShiftWriter::Frame* frame = frameAt(read_ + given);
        if (frame == nullptr) {
            break;
        }
        for (int channel = 0; channel < CHANNELS; ++channel) {
            interleaved[given * CHANNELS + channel] = static_cast<float>((*frame)[channel]) / FULL_SCALE;
        }
    }
    std::fill(interleaved.begin() + static_cast<std::ptrdiff_t>(given * CHANNELS), interleaved.end(), 0.0f);
    // Only the frames given count, so sound that arrives late is delayed, not skipped.
    read_ += given;
    publishReading();
    delay_.store(written_ - read_, std::memory_order_relaxed);
    return given;
}

void TimeShiftStore::setDelay(std::uint64_t frames) {
    // With start_ at 1000, 1500 written and a length of 2000, asking for 800 gives 500: nothing
    // before the last clear() can be reached.
    read_ = written_ - std::min({frames, written_ - start_, frames_});
    ++epoch_;
    publishReading();
    delay_.store(written_ - read_, std::memory_order_relaxed);
}

void TimeShiftStore::clear() {
    start_ = written_;
    read_ = written_;
    capped_ = false;
    error_ = 0;
    // The new generation also silences an old failure, because errorNumber() asks only for errors
    // tagged with the current one. written_ runs on, so frame numbers are not reused.
    writer_.restart(++generation_, start_);
    ++epoch_;
    publishReading();
    delay_.store(0, std::memory_order_relaxed);
}

void TimeShiftStore::publishReading() {
    writer_.reading(epoch_, read_);
}
