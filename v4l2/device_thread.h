#pragma once

#include <functional>
#include <memory>

// Work on a device done in order on a thread of its own, so that whoever hands it over never
// waits on the device. Nobody waits for the thread either: dropping it lets the work handed over
// run to its end, and the thread then ends by itself.
class DeviceThread {
public:
    using Work = std::function<void()>;
    // Work that a later piece of the same kind makes pointless while it still waits.
    enum class Kind { Once, Tune, Reading, SeekLook, Volume, Mute, Deemphasis, AudioMode };

    DeviceThread();
    ~DeviceThread();
    DeviceThread(const DeviceThread&) = delete;
    DeviceThread& operator=(const DeviceThread&) = delete;

    // Runs after everything handed over before it; work of a kind other than Once takes the place
    // of the waiting work of its kind, so that the latest wins.
    void post(Work work, Kind kind = Kind::Once);

private:
    struct Queue;
    std::shared_ptr<Queue> queue_;
};
