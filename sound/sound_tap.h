#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "sound/sample_ring.h"

// A copy of the sound on its way to the speaker, for a recorder on a thread of its own. The
// producer never waits for it: frames the reader has no room for are counted and left out.
class SoundTap {
public:
    // Window thread, while no reader runs: empties the ring (made on first use, `capacity`
    // samples) and lets frames in from now on.
    SampleRing& open(std::size_t capacity);
    // Lets no more frames in; what is in the ring stays for the reader.
    void close() { open_.store(false, std::memory_order_release); }
    bool isOpen() const { return open_.load(std::memory_order_acquire); }

    // Producer thread: copies whole interleaved frames of `channels` samples.
    void take(std::span<const float> samples, int channels) {
        if (!open_.load(std::memory_order_acquire)) {
            return;
        }
        std::size_t put = ring_->write(samples);
        if (put < samples.size()) {
            dropped_.fetch_add((samples.size() - put) / channels, std::memory_order_relaxed);
        }
    }

    std::uint64_t droppedFrames() const { return dropped_.load(std::memory_order_relaxed); }

private:
    std::unique_ptr<SampleRing> ring_;
    std::atomic<bool> open_{false};
    std::atomic<std::uint64_t> dropped_{0};
};
