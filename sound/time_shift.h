#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sound/time_shift_store.h"

// The pause of live radio as a stage on the sound's way to the speaker. Live, a block passes
// untouched. Paused, it goes into the store and as much silence goes on, so the stream stays
// alive and its rate steady. Played on, each block goes into the store and as many frames come
// out of it from where play left off, so the delay stays what it was.
//
// The window's thread asks; the producer's thread carries it out in pass(), so the store has
// one user. The store is made at the first pause and kept; going live empties it. pass() never
// waits for the disk nor allocates: the store's file is the business of a thread of its own.
class TimeShift {
public:
    // The longest stretch kept; beyond it the oldest is overwritten.
    static constexpr std::chrono::minutes LENGTH{30};
    // The newest sound is also kept in memory, which bridges a disk that stalls this long.
    static constexpr std::chrono::seconds MEMORY{20};
    // The longest block pass() takes.
    static constexpr std::size_t LARGEST_BLOCK_FRAMES = 8192;

    // Window side. pause() returns what the user should be told when no store can be made.
    std::string pause(unsigned rate);
    void resume();
    void goLive();
    void playBehindLive(std::uint64_t frames);
    bool paused() const { return modeOf(request_.load(std::memory_order_relaxed)) == PAUSED; }
    bool shifted() const { return modeOf(request_.load(std::memory_order_relaxed)) != LIVE; }
    std::uint64_t framesBehindLive() const;
    std::string takeNotice();

    // Producer side: what to play in place of `block`, of the same length, at most
    // LARGEST_BLOCK_FRAMES.
    std::span<const float> pass(std::span<const float> block);

private:
    enum Mode : std::uint64_t { LIVE, PAUSED, BEHIND };
    static constexpr std::uint64_t MODE_MASK = 3;
    static constexpr unsigned CAPPED = 1;
    static constexpr unsigned FAILED = 2;

    static Mode modeOf(std::uint64_t request) { return static_cast<Mode>(request & MODE_MASK); }
    // A request keeps the count of returns to live above its mode: a new count empties the store.
    void ask(Mode mode, bool anew = false);
    void fail(std::uint64_t request, int error);

    std::unique_ptr<TimeShiftStore> store_;
    std::atomic<std::uint64_t> request_{LIVE};
    std::atomic<std::int64_t> seekTo_{-1};
    std::atomic<unsigned> notices_{0};
    std::atomic<int> error_{0};
    // Producer's own.
    std::uint64_t applied_ = LIVE;
    bool cappedTold_ = false;
    std::vector<float> out_;
};
