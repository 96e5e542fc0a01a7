#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

// Sound kept on disk while live radio is paused: a ring of stereo frames, 16 bits a sample,
// over an unlinked temporary file, so nothing is left behind whatever way the program ends.
// The file grows to `frames` at most; beyond that the oldest sound is overwritten and the read
// position is pushed along with it, so the delay never exceeds the store's length.
//
// One thread appends and takes; delay() may be read from any other. Every call is one or two
// pwrite/pread of the block given, on a file that lives in the page cache while it is young.
class TimeShiftStore {
public:
    // An empty store in `directory`; null, with the reason for the user in `problem`, when no
    // file can be had there.
    static std::unique_ptr<TimeShiftStore> open(const std::string& directory,
                                                std::uint64_t frames, std::string& problem);
    ~TimeShiftStore();
    TimeShiftStore(const TimeShiftStore&) = delete;
    TimeShiftStore& operator=(const TimeShiftStore&) = delete;

    // Appends whole frames of interleaved stereo. False, with errorNumber() set, when the file
    // took them not.
    bool append(std::span<const float> interleaved);
    // Fills `interleaved` with the frames from the read position on and moves it past them;
    // frames not yet appended read as silence.
    bool take(std::span<float> interleaved);
    // Moves the read position `frames` behind the newest frame, or as far back as is kept.
    void setDelay(std::uint64_t frames);
    // Forgets everything and gives the file's room back.
    void clear();

    // Frames between the read position and the newest frame.
    std::uint64_t delay() const { return delay_.load(std::memory_order_relaxed); }
    std::uint64_t length() const { return frames_; }
    // The read position was pushed along since the last clear(), because the store was full.
    bool capped() const { return capped_; }
    int errorNumber() const { return error_; }

private:
    TimeShiftStore(int file, std::uint64_t frames) : file_(file), frames_(frames) {}
    bool transfer(std::uint64_t frame, std::span<std::int16_t> samples, bool writing);
    void publishDelay() { delay_.store(written_ - read_, std::memory_order_relaxed); }

    int file_;
    std::uint64_t frames_;
    std::uint64_t written_ = 0;  // frames appended since the last clear(), ever growing
    std::uint64_t read_ = 0;
    bool capped_ = false;
    int error_ = 0;
    std::atomic<std::uint64_t> delay_{0};
    // Samples converted on their way to or from the file, a block at a time.
    static constexpr std::size_t BLOCK_SAMPLES = 4096;
    std::int16_t block_[BLOCK_SAMPLES];
};
