/*
 * Hands out the last search's result at once while a detached thread fetches the next. mutex_
 * guards the result, the flag and the callback, but is not held during discovery, so known() does
 * not wait for the network.
 */
#include "sdr/remote_stick_search.h"

#include <chrono>
#include <exception>
#include <string>
#include <thread>

#include "sdr/soapy_sticks.h"

SoapySDR::KwargsList RemoteStickSearch::known() {
    std::lock_guard lock(mutex_);
    if (!searching_) {
        searching_ = true;
        std::thread(&RemoteStickSearch::search, this).detach();
    }
    return known_;
}

void RemoteStickSearch::watch(std::function<void()> changed) {
    std::lock_guard lock(mutex_);
    changed_ = std::move(changed);
}

void RemoteStickSearch::search() {
    routeSoapyLog();
    SoapySDR::KwargsList found;
    try {
        found = findSticks("driver=remote,remote:timeout=" + std::to_string(LISTEN_MICROSECONDS));
    } catch (const std::exception&) {
        // no server could be asked: none is known
    }
    std::lock_guard lock(mutex_);
    searching_ = false;
    ended_.notify_all();
    if (found != known_) {
        known_ = std::move(found);
        // Called with mutex_ held, which is how watch() keeps its promise about the earlier
        // callback. The callback must therefore not call known() or watch(): it would deadlock.
        if (changed_) {
            changed_();
        }
    }
}

void RemoteStickSearch::awaitEnd() {
    std::unique_lock lock(mutex_);
    ended_.wait_for(lock, std::chrono::microseconds(2 * LISTEN_MICROSECONDS),
                    [this] { return !searching_; });
}

RemoteStickSearch& remoteStickSearch() {
    // Never deleted, so a detached search still running at exit keeps a live object.
    static auto* search = new RemoteStickSearch;
    return *search;
}
