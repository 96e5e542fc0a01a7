#pragma once

#include <SoapySDR/Types.hpp>

#include <condition_variable>
#include <functional>
#include <mutex>

// The sticks that machines on the local network serve, as SoapyRemote's own discovery finds
// them (mDNS through Avahi, and SSDP). A search takes a second or so, and where the network's
// mDNS never answers it may not end at all: it runs on a thread of its own, one at a time, and
// only the end of the process waits for it, briefly.
class RemoteStickSearch {
public:
    // How long discovery listens, and how long each server has to answer.
    static constexpr long LISTEN_MICROSECONDS = 1000000;

    // The sticks the last search found; starts the next search unless one runs.
    SoapySDR::KwargsList known();
    // `changed` is called, from the search's thread, whenever a search ends with other sticks
    // than before; empty: no one is told. Once this returns, the earlier `changed` is not called.
    void watch(std::function<void()> changed);
    // A search runs inside SoapySDR, whose code and data the end of the process takes away: the
    // program waits for a search that runs before it ends, as long as an answering network
    // needs at most.
    void awaitEnd();

private:
    void search();

    std::mutex mutex_;
    std::condition_variable ended_;
    SoapySDR::KwargsList known_;
    bool searching_ = false;
    std::function<void()> changed_;
};

// The one search, which lives as long as the process: a search that never ends keeps it.
RemoteStickSearch& remoteStickSearch();
