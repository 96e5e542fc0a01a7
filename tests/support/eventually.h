#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Whether `reached` comes true while another thread works, looking now and then for up to ten
// seconds.
inline bool eventually(const std::function<bool()>& reached) {
    for (int i = 0; i < 1000; ++i) {
        if (reached()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}
