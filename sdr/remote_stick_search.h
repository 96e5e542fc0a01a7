#pragma once

#include <SoapySDR/Types.hpp>

#include <functional>
#include <mutex>

// The sticks that machines on the local network serve, as SoapyRemote's own discovery finds
// them (mDNS through Avahi, and SSDP). A search takes a second or so, and where the network's
// mDNS never answers it may not end at all: it runs on a thread of its own, one at a time, and
// nobody waits for it.
class RemoteStickSearch {
public:
    // How long discovery listens, and how long each server has to answer.
    static constexpr long LISTEN_MICROSECONDS = 1000000;

    // The sticks the last search found; starts the next search unless one runs.
    SoapySDR::KwargsList known();
    // `changed` is called, from the search's thread, whenever a search ends with other sticks
    // than before; empty: no one is told. Once this returns, the earlier `changed` is not called.
    void watch(std::function<void()> changed);

private:
    void search();

    std::mutex mutex_;
    SoapySDR::KwargsList known_;
    bool searching_ = false;
    std::function<void()> changed_;
};

// The one search, which lives as long as the process: a search that never ends keeps it.
RemoteStickSearch& remoteStickSearch();
