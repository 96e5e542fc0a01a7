#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <span>

// A single-producer, single-consumer ring of samples. Neither side ever blocks or allocates: a
// writer that finds the ring full keeps what did not fit, a reader that finds it empty gets less.
// One thread may write and one other thread may read at the same time; nothing else is safe.
class SampleRing {
public:
    // Room for at least `capacity` samples (rounded up to a power of two).
    explicit SampleRing(std::size_t capacity);

    // Appends as many of `samples` as fit; returns how many did.
    std::size_t write(std::span<const float> samples);
    // Takes up to `out.size()` samples, oldest first; returns how many.
    std::size_t read(std::span<float> out);
    // Drops up to `count` of the oldest samples (reader side); returns how many.
    std::size_t discard(std::size_t count);

    // Samples waiting to be read. Exact for the reader and the writer, an estimate for others.
    std::size_t size() const;
    std::size_t capacity() const { return mask_ + 1; }

private:
    std::unique_ptr<float[]> samples_;
    std::size_t mask_;
    // Free-running counters; the difference is the fill. Each lives on its own cache line so the
    // two threads do not fight over one.
    alignas(64) std::atomic<std::size_t> written_{0};
    alignas(64) std::atomic<std::size_t> read_{0};
};
