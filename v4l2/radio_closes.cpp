/*
 * Keeps a mutex-guarded register of closes under way, numbered from 1 in the order they begin;
 * ending one wakes all waiters, and each then checks its own condition again.
 */
#include "v4l2/radio_closes.h"

#include <algorithm>

RadioCloses& RadioCloses::process() {
    static auto* closes = new RadioCloses;
    return *closes;
}

std::uint64_t RadioCloses::begin(const std::string& node) {
    std::lock_guard lock(mutex_);
    running_.emplace(++begun_, node);
    return begun_;
}

void RadioCloses::end(std::uint64_t close) {
    std::lock_guard lock(mutex_);
    running_.erase(close);
    ended_.notify_all();
}

std::uint64_t RadioCloses::latest() const {
    std::lock_guard lock(mutex_);
    return begun_;
}

void RadioCloses::awaitEarlier(const std::string& node, std::uint64_t latest) {
    std::unique_lock lock(mutex_);
    // The map is ordered by number, so upper_bound cuts off closes begun later: with 3, 5 and 7
    // running and `latest` 5, only 3 and 5 are looked at.
    ended_.wait(lock, [&] {
        return std::none_of(running_.begin(), running_.upper_bound(latest),
                            [&node](const auto& close) { return close.second == node; });
    });
}

void RadioCloses::awaitAll(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    ended_.wait_for(lock, bound, [this] { return running_.empty(); });
}
