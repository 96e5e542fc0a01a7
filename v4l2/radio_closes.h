#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

// The closes of V4L2 radios still under way on their devices' threads, known to the whole
// process by device node. A radio that opens a node again waits for its earlier closes, whose
// mute would otherwise silence it; the program waits for them all before it ends, so that the
// radios it let go are muted and given back.
class RadioCloses {
public:
    // Lives until the process is gone: a close that never ends may still run at exit.
    static RadioCloses& process();

    // A close of `node` begins; it is known by the number returned until ended.
    std::uint64_t begin(const std::string& node);
    void end(std::uint64_t close);
    // The number of the latest close begun, 0 before any.
    std::uint64_t latest() const;
    // Waits until no close of `node` up to `latest` still runs.
    void awaitEarlier(const std::string& node, std::uint64_t latest);
    // Waits until no close runs, for at most `bound`.
    void awaitAll(std::chrono::milliseconds bound);

private:
    mutable std::mutex mutex_;
    std::condition_variable ended_;
    std::uint64_t begun_ = 0;
    std::map<std::uint64_t, std::string> running_;  // node of each close, by number
};
