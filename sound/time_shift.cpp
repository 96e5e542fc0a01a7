/*
 * Lets live sound be paused and played later by passing each block through a store. ask() packs a
 * mode and a count into request_, and pass() picks them up at the next block without a lock; a
 * changed count makes it empty the store. Notices come back as bits that takeNotice() collects.
 * pause() has to succeed first, since it makes the store and the buffer that pass() needs outside
 * live mode.
 */
#include "sound/time_shift.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

std::string TimeShift::pause(unsigned rate) {
    // An existing store is kept for later pauses, and then the rate is not looked at again.
    if (!store_) {
        const char* temporary = std::getenv("TMPDIR");
        std::uint64_t frames = std::uint64_t{rate} * std::chrono::seconds(LENGTH).count();
        std::size_t memory = std::max<std::size_t>(std::size_t{rate} * MEMORY.count(), LARGEST_BLOCK_FRAMES * 8);
        std::string problem;
        store_ = TimeShiftStore::open(temporary && *temporary ? temporary : "/tmp", frames, memory,
                                      problem);
        if (!store_) {
            return problem;
        }
        out_.resize(LARGEST_BLOCK_FRAMES * 2);
    }
    // Asked for last: the release in ask() makes the store and the buffer visible to the thread in
    // pass().
    ask(PAUSED);
    return {};
}

void TimeShift::resume() {
    if (paused()) {
        ask(BEHIND);
    }
}

void TimeShift::goLive() {
    if (shifted()) {
        // The new count makes pass() discard what was kept, even if another mode is asked for
        // before the next block.
        ask(LIVE, true);
    }
}

void TimeShift::playBehindLive(std::uint64_t frames) {
    if (shifted()) {
        // Limited so that the value stays positive when signed; -1 means that no seek is waiting.
        seekTo_.store(static_cast<std::int64_t>(std::min<std::uint64_t>(frames, INT64_MAX)),
                      std::memory_order_relaxed);
    }
}

std::uint64_t TimeShift::framesBehindLive() const {
    return shifted() ? store_->delay() : 0;
}

std::string TimeShift::takeNotice() {
    // Taking and clearing in one step tells each notice once. The acquire also makes the error
    // number stored before FAILED visible.
    unsigned notices = notices_.exchange(0, std::memory_order_acquire);
    std::string told;
    if (notices & CAPPED) {
        std::string minutes = std::to_string(LENGTH.count());
        told = "Live radio has been paused for " + minutes +
               " minutes, as long as kxtune keeps it: from now on the oldest sound gives way, and "
               "play goes on " + minutes + " minutes behind live.";
    }
    if (notices & FAILED) {
        told += (told.empty() ? "" : "\n") + std::string("The paused programme could not be kept (") +
                TimeShiftStore::describe(error_.load(std::memory_order_relaxed)) +
                "): the radio plays live again.";
    }
    return told;
}

void TimeShift::ask(Mode mode, bool anew) {
    std::uint64_t request = request_.load(std::memory_order_relaxed);
    // The low two bits hold the mode, the rest the count: 9 is count 2 with mode bits 1, and
    // asking anew gives 12 plus the new mode. The loop repeats if fail() changed the value in
    // between.
    while (!request_.compare_exchange_weak(request,
                                           ((request >> 2) + (anew ? 1 : 0)) << 2 | mode,
                                           std::memory_order_release, std::memory_order_relaxed)) {
    }
}

std::span<const float> TimeShift::pass(std::span<const float> block) {
    std::uint64_t request = request_.load(std::memory_order_acquire);
    if (request != applied_) {
        if (request >> 2 != applied_ >> 2) {
            store_->clear();
            cappedTold_ = false;
        }
        applied_ = request;
    }
    Mode mode = modeOf(request);
    if (mode == LIVE) {
        return block;
    }
    // The exchange takes a seek once; it is applied before this block is added.
    if (std::int64_t to = seekTo_.exchange(-1, std::memory_order_relaxed); to >= 0) {
        store_->setDelay(static_cast<std::uint64_t>(to));
    }
    // A longer block than agreed is not kept rather than written past the end.
    if (block.size() > out_.size() || !store_->append(block)) {
        fail(request, block.size() > out_.size() ? EINVAL : store_->errorNumber());
        return block;
    }
    std::span<float> out(out_.data(), block.size());
    if (mode == BEHIND) {
        store_->take(out);
    } else {
        // Silence of the same length keeps the output running while paused.
        std::fill(out.begin(), out.end(), 0.0f);
    }
    if (store_->capped() && !cappedTold_) {
        cappedTold_ = true;
        notices_.fetch_or(CAPPED, std::memory_order_release);
    }
    return out;
}

// A store that cannot be written is given up: live again, said once.
void TimeShift::fail(std::uint64_t request, int error) {
    error_.store(error, std::memory_order_relaxed);
    notices_.fetch_or(FAILED, std::memory_order_release);
    // Applies only if the request is still the one pass() read; a newer one from ask() stands. The
    // raised count makes the next pass() empty the store.
    request_.compare_exchange_strong(request, ((request >> 2) + 1) << 2 | LIVE,
                                     std::memory_order_relaxed);
}
