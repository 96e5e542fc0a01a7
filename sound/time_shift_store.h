#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "sound/time_shift_writer.h"

// Sound kept while live radio is paused: a ring of stereo frames, 16 bits a sample, over an
// unlinked temporary file, so nothing is left behind whatever way the program ends. The file
// grows to `frames` at most; beyond that the oldest sound is overwritten and the read position
// is pushed along with it, so the delay never exceeds the store's length.
//
// The newest frames stay in memory as well, and the file is written and read on a writer thread
// of its own (TimeShiftWriter): the calls here never wait for the disk. One thread appends and
// takes; delay() may be read from any other.
class TimeShiftStore {
public:
    // errorNumber() when the disk fell so far behind that memory held no more.
    static constexpr int FELL_BEHIND = -1;

    // An empty store in `directory` keeping up to `memoryFrames` of the newest in memory; null,
    // with the reason for the user in `problem`, when no file can be had there.
    static std::unique_ptr<TimeShiftStore> open(const std::string& directory, std::uint64_t frames,
                                                std::size_t memoryFrames, std::string& problem);

    // Appends whole frames of interleaved stereo. False, with errorNumber() set, when they cannot
    // be kept; what was kept before stays readable.
    bool append(std::span<const float> interleaved);
    // Fills `interleaved` with the frames from the read position on and moves it past them. A
    // frame not at hand yet (not appended, or not yet read back from a slow disk) reads as
    // silence, and the read position waits for it. Returns the frames given.
    std::size_t take(std::span<float> interleaved);
    // Moves the read position `frames` behind the newest frame, or as far back as is kept.
    void setDelay(std::uint64_t frames);
    // Forgets everything; the writer gives the file's room back.
    void clear();

    // Frames between the read position and the newest frame.
    std::uint64_t delay() const { return delay_.load(std::memory_order_relaxed); }
    std::uint64_t length() const { return frames_; }
    // The read position was pushed along since the last clear(), because the store was full.
    bool capped() const { return capped_; }
    // Frames appended that the file has not taken yet, which only memory holds.
    std::uint64_t backlog() const { return written_ - writer_.stored(); }
    // Why the store takes no more since the last clear(): an errno value, FELL_BEHIND, or 0.
    int errorNumber() const { return error_ != 0 ? error_ : writer_.failure(generation_); }
    // errorNumber() in the user's words.
    static std::string describe(int errorNumber);

private:
    TimeShiftStore(int file, std::uint64_t frames, std::size_t memoryFrames);
    const TimeShiftWriter::Frame* frameAt(std::uint64_t frame) const;
    void publishReading();

    std::uint64_t frames_;
    TimeShiftWriter writer_;
    // Counted over the store's life; the current generation's frames begin at start_.
    std::uint64_t start_ = 0;
    std::uint64_t written_ = 0;
    std::uint64_t read_ = 0;
    std::uint16_t generation_ = 0;
    std::uint16_t epoch_ = 0;
    bool capped_ = false;
    int error_ = 0;
    std::atomic<std::uint64_t> delay_{0};
};
