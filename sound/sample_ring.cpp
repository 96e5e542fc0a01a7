/*
 * Moves samples between two threads without a lock. The writer advances only written_ and the
 * reader only read_; each publishes its counter with a release that the other side's acquire
 * meets.
 */
#include "sound/sample_ring.h"

#include <algorithm>
#include <bit>

SampleRing::SampleRing(std::size_t capacity)
    : samples_(new float[std::bit_ceil(std::max<std::size_t>(capacity, 2))]),
      mask_(std::bit_ceil(std::max<std::size_t>(capacity, 2)) - 1) {}

std::size_t SampleRing::write(std::span<const float> samples) {
    std::size_t head = written_.load(std::memory_order_relaxed);
    std::size_t tail = read_.load(std::memory_order_acquire);
    // With 8 cells, head 14 and tail 10, four cells are free. Of five samples four fit: two go to
    // cells 6 and 7, two to cells 0 and 1.
    std::size_t count = std::min(samples.size(), capacity() - (head - tail));
    std::size_t start = head & mask_;
    std::size_t first = std::min(count, capacity() - start);
    std::copy_n(samples.data(), first, samples_.get() + start);
    std::copy_n(samples.data() + first, count - first, samples_.get());
    // Stored after the copying, so the reader cannot see the count before the samples.
    written_.store(head + count, std::memory_order_release);
    return count;
}

std::size_t SampleRing::read(std::span<float> out) {
    std::size_t tail = read_.load(std::memory_order_relaxed);
    std::size_t head = written_.load(std::memory_order_acquire);
    std::size_t count = std::min(out.size(), head - tail);
    std::size_t start = tail & mask_;
    std::size_t first = std::min(count, capacity() - start);
    std::copy_n(samples_.get() + start, first, out.data());
    std::copy_n(samples_.get(), count - first, out.data() + first);
    // Stored last, since the writer may reuse these cells as soon as it sees the new count.
    read_.store(tail + count, std::memory_order_release);
    return count;
}

std::size_t SampleRing::discard(std::size_t count) {
    std::size_t tail = read_.load(std::memory_order_relaxed);
    std::size_t head = written_.load(std::memory_order_acquire);
    count = std::min(count, head - tail);
    read_.store(tail + count, std::memory_order_release);
    return count;
}

std::size_t SampleRing::size() const {
    // The read counter is loaded first: the write counter, loaded later, cannot be behind it, so
    // the difference does not wrap below zero.
    std::size_t tail = read_.load(std::memory_order_acquire);
    return written_.load(std::memory_order_acquire) - tail;
}
