#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>
#include <utility>

// The time-shift store's file, kept by a thread of its own, so that a slow, stalled or failing
// disk never holds up the sound. The sound thread puts frames into the journal, a ring in memory,
// and says how far it got; the writer copies them to the file behind it. The sound thread says
// where it reads; the writer reads the file from there on into a second ring, ahead of time.
//
// Frames are counted for the writer's whole life and never reset: a clear starts a new
// generation at the count it had, and the file then holds frame f of it at (f - start) modulo
// its length. A seek starts a new epoch of reading. What a side publishes carries the generation
// or epoch it belongs to, so neither side acts on the other's stale news.
//
// The sound side's calls neither wait, nor touch the file, nor allocate.
class TimeShiftWriter {
public:
    using Frame = std::array<std::int16_t, 2>;

    // Takes `file`, `fileFrames` long at most, and closes it when done.
    TimeShiftWriter(int file, std::uint64_t fileFrames, std::size_t journalFrames,
                    std::size_t readAheadFrames);
    ~TimeShiftWriter();
    TimeShiftWriter(const TimeShiftWriter&) = delete;
    TimeShiftWriter& operator=(const TimeShiftWriter&) = delete;

    // Sound side. Frame f goes into journalSlot(f) before appended() says it is there; the
    // journal may hold no frame at or beyond stored() + journal length.
    Frame& journalSlot(std::uint64_t frame) { return journal_[frame % journalFrames_]; }
    const Frame& journalSlot(std::uint64_t frame) const { return journal_[frame % journalFrames_]; }
    std::size_t journalFrames() const { return journalFrames_; }
    void appended(std::uint64_t written);
    // A new generation from frame `start` on: what was kept before is dropped.
    void restart(std::uint16_t generation, std::uint64_t start);
    // The next frame the sound thread reads, in a new epoch when the reading jumped back.
    void reading(std::uint16_t epoch, std::uint64_t frame);
    // Frames safely in the file, counted from the writer's start.
    std::uint64_t stored() const { return stored_.load(std::memory_order_acquire); }
    // Frames from the reading position up to this one are in readAheadSlot() for `epoch`.
    std::uint64_t readAheadTo(std::uint16_t epoch) const;
    const Frame& readAheadSlot(std::uint64_t frame) const {
        return readAhead_[frame % readAheadFrames_];
    }
    // The error number that stopped the file in `generation`, or 0.
    int failure(std::uint16_t generation) const;

private:
    static std::uint64_t tagged(std::uint16_t tag, std::uint64_t frames) {
        return std::uint64_t{tag} << 48 | frames;
    }
    static std::uint16_t tagOf(std::uint64_t word) { return static_cast<std::uint16_t>(word >> 48); }
    static std::uint64_t framesOf(std::uint64_t word) { return word & ((std::uint64_t{1} << 48) - 1); }

    void wake();
    void run();
    void followGeneration();
    void writeBehind(std::uint64_t written);
    void readAhead();
    // Copies frames between the file and a ring, piece by piece across both ends; false, with
    // the error number kept, when the file refused.
    bool transfer(std::uint64_t first, std::uint64_t count, Frame* ring, std::size_t ringFrames,
                  bool writing);

    int file_;
    std::uint64_t fileFrames_;
    std::size_t journalFrames_;
    std::size_t readAheadFrames_;
    std::unique_ptr<Frame[]> journal_;
    std::unique_ptr<Frame[]> readAhead_;

    alignas(64) std::atomic<std::uint64_t> appended_{0};
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<std::uint64_t> reading_{0};
    alignas(64) std::atomic<std::uint64_t> stored_{0};
    std::atomic<std::uint64_t> readAheadTo_{0};
    std::atomic<std::uint64_t> failure_{0};
    alignas(64) std::atomic<std::uint32_t> wakes_{0};
    std::atomic<bool> stopping_{false};

    // The sound side's own: it wakes the writer once an eighth of the read-ahead has been
    // appended or read since the last time, or reading jumped, not at every block.
    std::size_t wakeStep_;
    std::uint64_t appendWoke_ = 0;
    std::pair<std::uint16_t, std::uint64_t> readWoke_{0, 0};

    // The writer's own.
    std::uint16_t writing_ = 0;  // the generation it writes
    std::uint64_t start_ = 0;
    std::uint64_t storedSoFar_ = 0;
    bool failed_ = false;
    std::uint16_t epoch_ = 0;
    std::uint64_t fetchedTo_ = 0;
    std::thread thread_;
};
