#pragma once

#include <atomic>
#include <chrono>
#include <complex>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "sdr/iq_source.h"

// Keeps an SDR's device in hand for its receiver: the capture thread is the only one to touch
// the device once it runs. A stick on another machine is opened by that thread, so that the
// window does not wait on the network. A stick that stops for good (pulled out) is told of once,
// then looked for every second; when it is back, under whatever index or name, capture goes on.
// Stopping waits at most a second for a device that hangs in a read or an open: the thread is
// then left with the device, and touches nothing of this object should the call return after all.
class StickUpkeep {
public:
    // Hands what the user should be told to the receiver.
    using Report = std::function<void(std::string)>;
    class Hold;
    // Runs on the capture thread with the device held.
    using Capture = std::function<void(Hold&)>;

    StickUpkeep(std::unique_ptr<IqSource> source, Report report);
    ~StickUpkeep();

    // The device: while the capture thread runs, for that thread only.
    IqSource& source() { return *source_; }
    const IqSource& source() const { return *source_; }

    // Window's thread. Opens the device at once unless it answers slowly; returns what the user
    // should be told.
    std::string open();
    // A device left hanging by stop() stays in the hung thread's hands: it cannot be opened again.
    bool hung() const { return abandoned_; }
    // Whether open() has already taken the device, so the capture thread need not.
    bool openedAtOnce() const { return openedAtOnce_; }
    // Starts the capture thread.
    void start(Capture capture);
    // Ends the capture thread within a second and closes the device, unless it hangs.
    void stop();

    bool stopping() const { return stop_.load(); }
    // The device is away (not yet opened, or pulled out): nothing is heard.
    bool gone() const { return gone_.load(); }

private:
    // What the capture thread shares with stop(), kept alive by the thread itself.
    struct Link {
        std::mutex mutex;  // held by the capture thread except while it waits on the device
        bool abandoned = false;
        std::atomic<bool> done{false};
    };

    bool endsWithin(std::chrono::milliseconds limit) const;

    std::unique_ptr<IqSource> source_;
    Report report_;
    bool openedAtOnce_ = false;
    bool abandoned_ = false;
    std::thread thread_;
    std::shared_ptr<Link> link_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> gone_{false};
    std::mutex stopMutex_;
    std::condition_variable stopSignal_;  // wakes a capture thread waiting for its stick
};

// The capture thread's hold on the device.
class StickUpkeep::Hold {
public:
    // What read() reports besides a count of samples.
    static constexpr long BACK = -2;     // the stick is back after being away: tune it afresh
    static constexpr long STOPPED = -3;  // capture ends

    Hold(StickUpkeep& upkeep, std::unique_lock<std::mutex>& lock, Link& link)
        : upkeep_(upkeep), lock_(lock), link_(link) {}

    // Opens the device unless open() did; waits for it while it cannot be had. False when the
    // capture is to end first.
    bool opened();
    // The next samples, at most 100 ms away: a count (0 when none came), BACK or STOPPED.
    long read(std::span<std::complex<float>> out);

private:
    // Waits for a stick that has gone to come back; false when stopped first. `rate`: the
    // sample rate capture was set up for, 0 before it is.
    bool awaitReturn(double rate);
    // Calls the device without holding the lock; false when the thread was left meanwhile.
    template <typename Call>
    bool unlocked(Call call);

    StickUpkeep& upkeep_;
    std::unique_lock<std::mutex>& lock_;
    Link& link_;
    std::chrono::steady_clock::time_point lastSample_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point backSince_;  // of a stick that went and came back
    bool toldSilent_ = false, toldGone_ = false;
};
