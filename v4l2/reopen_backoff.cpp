#include "v4l2/reopen_backoff.h"

#include <algorithm>

namespace {

// Status reads come every 500 ms: the longest pause is 8 s.
constexpr int LONGEST_PAUSE = 16;

}  // namespace

void ReopenBackoff::start() {
    active_ = true;
    wait_ = 0;
    pause_ = 0;
    failures_ = 0;
}

bool ReopenBackoff::due() {
    if (!active_) {
        return false;
    }
    if (wait_ > 0) {
        --wait_;
        return false;
    }
    return true;
}

void ReopenBackoff::failed() {
    ++failures_;
    pause_ = std::clamp(pause_ * 2, 1, LONGEST_PAUSE);
    wait_ = pause_;
}
