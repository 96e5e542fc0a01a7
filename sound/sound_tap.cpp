/*
 * Readies the tap for a new recording, reusing the ring if it is large enough.
 */
#include "sound/sound_tap.h"

SampleRing& SoundTap::open(std::size_t capacity) {
    if (!ring_ || ring_->capacity() < capacity) {
        ring_ = std::make_unique<SampleRing>(capacity);
    }
    ring_->discard(ring_->size());
    dropped_.store(0, std::memory_order_relaxed);
    // Comes last, so take() finds the ring ready.
    open_.store(true, std::memory_order_release);
    return *ring_;
}
