/*
 * Runs a receiver's capture on a thread of its own and gets that thread back, or lets go of it,
 * when the device hangs. open() comes before start(), since it decides whether Hold::opened()
 * still has to open the device. The thread holds the Link's mutex except during reads and opens,
 * which go through Hold::unlocked(); stop() uses that to mark the thread as abandoned while it is
 * inside such a call. Whenever opened() returns false or read() returns STOPPED, the capture has
 * to return without touching the upkeep again.
 */
#include "sdr/stick_upkeep.h"

namespace {

constexpr auto READ_TIMEOUT = std::chrono::milliseconds(100);
constexpr auto CLOSE_WAIT = std::chrono::seconds(1);
constexpr auto SILENCE_BEFORE_TELLING = std::chrono::seconds(2);
constexpr auto LOOK_FOR_STICK_EVERY = std::chrono::seconds(1);
// A stick back this long is taken to be in for good: going again is news again.
constexpr auto BACK_FOR_GOOD = std::chrono::seconds(10);

}  // namespace

StickUpkeep::StickUpkeep(std::unique_ptr<IqSource> source, Report report)
    : source_(std::move(source)), report_(std::move(report)) {}

StickUpkeep::~StickUpkeep() {
    stop();
    if (abandoned_) {
        (void)source_.release();  // still in the hung thread's hands
    }
}

std::string StickUpkeep::open() {
    openedAtOnce_ = !source_->answersSlowly();
    return openedAtOnce_ ? source_->open() : std::string();
}

void StickUpkeep::start(Capture capture) {
    stop_ = false;
    gone_ = false;
    link_ = std::make_shared<Link>();
    // The thread has its own share of the Link, so the mutex and flags outlive this object if the
    // thread is abandoned. The previous thread must have been joined or detached: assigning over a
    // joinable std::thread ends the program.
    thread_ = std::thread(
        [this](std::shared_ptr<Link> link, Capture capture) {
            {
                std::unique_lock lock(link->mutex);
                Hold hold(*this, lock, *link);
                capture(hold);
            }
            link->done = true;
        },
        link_, std::move(capture));
}

void StickUpkeep::stop() {
    if (!thread_.joinable()) {
        return;
    }
    {
        // Set under the mutex awaitReturn() waits with; otherwise the flag could change between
        // its check and its sleep, and the wake-up would be lost.
        std::lock_guard lock(stopMutex_);
        stop_ = true;
    }
    stopSignal_.notify_all();
    if (endsWithin(CLOSE_WAIT)) {
        thread_.join();
        // Only after the join, when no other thread can be using the device.
        source_->close();
    } else {
        // Getting this mutex means the thread is inside a device call or past its capture. It sees
        // the mark as soon as it takes the lock again.
        std::lock_guard lock(link_->mutex);
        link_->abandoned = true;
        thread_.detach();
        abandoned_ = true;
    }
    gone_ = false;
}

// Polls the flag because std::thread has no join with a time limit.
bool StickUpkeep::endsWithin(std::chrono::milliseconds limit) const {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!link_->done) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

template <typename Call>
bool StickUpkeep::Hold::unlocked(Call call) {
    // With the lock released the upkeep may be destroyed during the call, so `call` may touch only
    // the device and the caller's locals. On false the caller returns at once, without using
    // upkeep_.
    lock_.unlock();
    call();
    lock_.lock();
    return !link_.abandoned;
}

bool StickUpkeep::Hold::opened() {
    if (upkeep_.openedAtOnce_) {
        return true;
    }
    IqSource& source = *upkeep_.source_;
    std::string problem;
    if (!unlocked([&] { problem = source.open(); })) {
        return false;
    }
    if (problem.empty()) {
        return true;
    }
    upkeep_.gone_ = true;
    upkeep_.report_(problem + " kxtune keeps trying.");
    if (!awaitReturn(0)) {
        return false;
    }
    upkeep_.gone_ = false;
    return true;
}

long StickUpkeep::Hold::read(std::span<std::complex<float>> out) {
    if (upkeep_.stop_) {
        return STOPPED;
    }
    IqSource& source = *upkeep_.source_;
    long count = 0;
    if (!unlocked([&] { count = source.read(out, READ_TIMEOUT); })) {
        return STOPPED;
    }
    auto now = std::chrono::steady_clock::now();
    if (count == IqSource::GONE) {
        upkeep_.gone_ = true;
        if (!toldGone_) {
            toldGone_ = true;
            upkeep_.report_(source.name() +
                            " stopped sending samples; it may have been unplugged. kxtune takes it "
                            "up again when it is plugged back in, or pick another receiver.");
        }
        if (!awaitReturn(source.sampleRate())) {
            return STOPPED;
        }
        upkeep_.gone_ = false;
        // The silence is counted afresh from here, so that the time away is not reported as a lack
        // of samples.
        lastSample_ = backSince_ = std::chrono::steady_clock::now();
        return BACK;
    }
    // A loose plug is reported once: gone again after 4 s back it stays quiet, after 11 s it is
    // told anew.
    if (toldGone_ && now - backSince_ > BACK_FOR_GOOD) {
        toldGone_ = false;
    }
    if (count == 0) {
        if (now - lastSample_ > SILENCE_BEFORE_TELLING && !toldSilent_) {
            toldSilent_ = true;
            upkeep_.report_(source.name() + " has sent no samples for two seconds.");
        }
        return 0;
    }
    lastSample_ = now;
    return count;
}

bool StickUpkeep::Hold::awaitReturn(double rate) {
    IqSource& source = *upkeep_.source_;
    source.close();
    while (true) {
        {
            std::unique_lock stopLock(upkeep_.stopMutex_);
            // The wait comes before the first try, and stop() cuts it short. The lock ends with
            // this scope, so that stop() can take the mutex while the device is being opened.
            if (upkeep_.stopSignal_.wait_for(stopLock, LOOK_FOR_STICK_EVERY,
                                             [this] { return upkeep_.stop_.load(); })) {
                return false;
            }
        }
        // Opening can hang as reading can: stop() must not wait on it either.
        bool back = false;
        if (!unlocked([&] { back = source.open().empty(); })) {
            return false;
        }
        // Capture was set up for the rate it had; at another it waits to be chosen again.
        if (back && (rate == 0 || source.sampleRate() == rate)) {
            return true;
        }
        source.close();
    }
}
