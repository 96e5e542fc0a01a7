/*
 * Runs posted work one piece at a time on a detached thread. Owner and thread share the queue,
 * which therefore lasts until both have let go of it.
 */
#include "v4l2/device_thread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

struct DeviceThread::Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::pair<Kind, Work>> waiting;
    bool dropped = false;

    void serve() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return dropped || !waiting.empty(); });
            // Woken with nothing waiting means the owner is gone; work still queued at that moment
            // is run first.
            if (waiting.empty()) {
                return;
            }
            Work work = std::move(waiting.front().second);
            waiting.pop_front();
            // Unlocked while the work runs, so that post() does not wait for the device.
            lock.unlock();
            work();
            lock.lock();
        }
    }
};

DeviceThread::DeviceThread() : queue_(std::make_shared<Queue>()) {
    std::thread([queue = queue_] { queue->serve(); }).detach();
}

DeviceThread::~DeviceThread() {
    std::lock_guard lock(queue_->mutex);
    queue_->dropped = true;
    queue_->wake.notify_one();
}

void DeviceThread::post(Work work, Kind kind) {
    std::lock_guard lock(queue_->mutex);
    if (kind != Kind::Once) {
        // The replacement joins the back of the queue: Tune, Volume followed by a new Tune becomes
        // Volume, Tune. Work already running is not affected.
        std::erase_if(queue_->waiting, [kind](const auto& queued) { return queued.first == kind; });
    }
    queue_->waiting.emplace_back(kind, std::move(work));
    queue_->wake.notify_one();
}
