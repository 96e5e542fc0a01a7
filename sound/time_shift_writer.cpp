/*
 * Moves sound between memory and the file on a thread that sleeps until the sound thread wakes it.
 * Each round first adopts a new generation, then copies new journal frames to the file, then fills
 * the read-ahead ring from the published read position. The two threads share only atomics and the
 * two rings: a release store of a count hands over the frames below it, and the other side's
 * acquire load takes them. Counts that can go stale carry a 16-bit tag above 48 bits of frames in
 * the same word.
 */
#include "sound/time_shift_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// What the writer moves at once, so that reading ahead never waits long behind a backlog.
constexpr std::uint64_t PIECE_FRAMES = 16384;

}  // namespace

TimeShiftWriter::TimeShiftWriter(int file, std::uint64_t fileFrames, std::size_t journalFrames,
                                 std::size_t readAheadFrames)
    : file_(file),
      fileFrames_(fileFrames),
      journalFrames_(journalFrames),
      readAheadFrames_(readAheadFrames),
      journal_(new Frame[journalFrames]()),
      readAhead_(new Frame[readAheadFrames]()),
      wakeStep_(std::max<std::size_t>(readAheadFrames / 8, 1)),
      thread_([this] { run(); }) {}

TimeShiftWriter::~TimeShiftWriter() {
    // The flag must be set before the wake, or the writer could wake, miss it and sleep again. The
    // file is closed only after the join, when no transfer can still be using it.
    stopping_.store(true, std::memory_order_release);
    wake();
    thread_.join();
    ::close(file_);
}

void TimeShiftWriter::wake() {
    wakes_.fetch_add(1, std::memory_order_release);
    wakes_.notify_one();
}

void TimeShiftWriter::appended(std::uint64_t written) {
    appended_.store(written, std::memory_order_release);
    // With a step of 1000 and the last wake at 5000, counts up to 5999 are published without a
    // wake, and 6000 wakes the writer.
    if (written >= appendWoke_ + wakeStep_) {
        appendWoke_ = written;
        wake();
    }
}

void TimeShiftWriter::restart(std::uint16_t generation, std::uint64_t start) {
    // Tag and start share one word, so the writer cannot see a new generation with the old start.
    generation_.store(tagged(generation, start), std::memory_order_release);
    wake();
}

void TimeShiftWriter::reading(std::uint16_t epoch, std::uint64_t frame) {
    reading_.store(tagged(epoch, frame), std::memory_order_release);
    if (epoch != readWoke_.first || frame >= readWoke_.second + wakeStep_) {
        readWoke_ = {epoch, frame};
        wake();
    }
}

std::uint64_t TimeShiftWriter::readAheadTo(std::uint16_t epoch) const {
    std::uint64_t word = readAheadTo_.load(std::memory_order_acquire);
    // A word of epoch 2 reaching frame 500 answers 0 for epoch 3, so after a seek nothing counts
    // as read ahead until the writer has followed.
    return tagOf(word) == epoch ? framesOf(word) : 0;
}

int TimeShiftWriter::failure(std::uint16_t generation) const {
    std::uint64_t word = failure_.load(std::memory_order_acquire);
    return tagOf(word) == generation ? static_cast<int>(framesOf(word)) : 0;
}

void TimeShiftWriter::run() {
    for (;;) {
        // Taken before the work: a wake that comes during the round changes the count, and the
        // wait below returns at once instead of sleeping through it.
        std::uint32_t seen = wakes_.load(std::memory_order_acquire);
        if (stopping_.load(std::memory_order_acquire)) {
            return;
        }
        // Read before the generation: frames counted here then never belong to a newer one.
        std::uint64_t written = appended_.load(std::memory_order_acquire);
        followGeneration();
        writeBehind(written);
        readAhead();
        wakes_.wait(seen, std::memory_order_acquire);
    }
}

// A new generation keeps nothing of the last: the file gives its room back.
void TimeShiftWriter::followGeneration() {
    std::uint64_t word = generation_.load(std::memory_order_acquire);
    if (tagOf(word) == writing_) {
        return;
    }
    writing_ = tagOf(word);
    start_ = framesOf(word);
    // Old frames that never reached the file are skipped, and stored() does not go back.
    storedSoFar_ = std::max(storedSoFar_, start_);
    stored_.store(storedSoFar_, std::memory_order_release);
    // A failure lasts for one generation; the next one tries the file again unless emptying it
    // fails.
    failed_ = false;
    if (::ftruncate(file_, 0) != 0) {
        failed_ = true;
        failure_.store(tagged(writing_, static_cast<std::uint64_t>(errno)), std::memory_order_release);
    }
}

void TimeShiftWriter::writeBehind(std::uint64_t written) {
    // What the file could not hold anyway is passed by.
    if (written > storedSoFar_ + fileFrames_) {
        // With a file of 1000 frames, 200 stored and 1500 written, copying resumes at 500, as
        // frames 200 to 499 would be overwritten in the same pass.
        storedSoFar_ = written - fileFrames_;
    }
    while (!failed_ && storedSoFar_ < written && !stopping_.load(std::memory_order_relaxed)) {
        std::uint64_t count = std::min(written - storedSoFar_, PIECE_FRAMES);
        if (!transfer(storedSoFar_, count, journal_.get(), journalFrames_, true)) {
            return;
        }
        storedSoFar_ += count;
        // Published after every piece, not at the end, because append() may reuse a journal slot
        // only when its frame counts as stored.
        stored_.store(storedSoFar_, std::memory_order_release);
    }
}

// From where the sound thread reads, as far as the ring reaches and the file holds. A frame the
// file no longer holds, or one before the generation, the sound thread has moved past already.
void TimeShiftWriter::readAhead() {
    std::uint64_t word = reading_.load(std::memory_order_acquire);
    std::uint64_t at = framesOf(word);
    if (tagOf(word) != epoch_) {
        epoch_ = tagOf(word);
        fetchedTo_ = at;
    }
    std::uint64_t oldestKept = storedSoFar_ > fileFrames_ ? storedSoFar_ - fileFrames_ : 0;
    std::uint64_t from = std::max({fetchedTo_, at, oldestKept, start_});
    // The ring must not run past at + its length, where a new frame would land on the slot of one
    // still to be played. With at 1000, a ring of 400, 1100 fetched and 1300 stored, frames 1100
    // to 1299 are read.
    std::uint64_t to = std::min(at + readAheadFrames_, storedSoFar_);
    while (from < to && !stopping_.load(std::memory_order_relaxed)) {
        std::uint64_t count = std::min(to - from, PIECE_FRAMES);
        if (!transfer(from, count, readAhead_.get(), readAheadFrames_, false)) {
            return;
        }
        from += count;
        fetchedTo_ = from;
        readAheadTo_.store(tagged(epoch_, fetchedTo_), std::memory_order_release);
    }
}

bool TimeShiftWriter::transfer(std::uint64_t first, std::uint64_t count, Frame* ring,
                               std::size_t ringFrames, bool writing) {
    while (count > 0) {
        std::uint64_t fileAt = (first - start_) % fileFrames_;
        std::size_t ringAt = first % ringFrames;
        // Each run ends where the file or the ring wraps. For 100 frames from 950, with start_ 0,
        // a file of 1000 and a ring of 300, 50 frames go at file position 950 and slot 50, then 50
        // at position 0 and slot 100.
        std::uint64_t frames = std::min({count, fileFrames_ - fileAt, std::uint64_t{ringFrames - ringAt}});
        auto* bytes = reinterpret_cast<char*>(ring + ringAt);
        std::size_t size = frames * sizeof(Frame);
        auto offset = static_cast<off_t>(fileAt * sizeof(Frame));
        while (size > 0) {
            ssize_t done = writing ? ::pwrite(file_, bytes, size, offset)
                                   : ::pread(file_, bytes, size, offset);
            if (done < 0 && errno == EINTR) {
                continue;
            }
            // A write that moves nothing is reported as a full disk, while a read of nothing is
            // the file's end. Failed reads set failed_ too, so they also stop the writing.
            if (done <= 0 && (writing || done < 0)) {
                failed_ = true;
                int error = done < 0 ? errno : ENOSPC;
                failure_.store(tagged(writing_, static_cast<std::uint64_t>(error)),
                               std::memory_order_release);
                return false;
            }
            if (done == 0) {
                // Beyond the file's end: never written, silence.
                std::memset(bytes, 0, size);
                break;
            }
            // The system may move fewer bytes than asked; the loop goes on from where it stopped.
            bytes += done;
            size -= static_cast<std::size_t>(done);
            offset += done;
        }
        first += frames;
        count -= frames;
    }
    return true;
}
