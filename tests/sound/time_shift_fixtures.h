#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <vector>

#include "sound/time_shift.h"
#include "support/eventually.h"

// One frame as the store's 16 bits keep it exactly.
constexpr float STEP = 1.0f / 32767;

// A producer writing numbered frames, ten at a time, through the stage as AudioOutput does.
class Programme {
public:
    explicit Programme(TimeShift& shift) : shift_(shift) {}

    // What is handed on for the next `blocks` blocks, as frame numbers (0 for silence).
    std::vector<int> play(int blocks) {
        std::vector<int> heard;
        for (int b = 0; b < blocks; ++b) {
            std::vector<float> block;
            for (int i = 0; i < 10; ++i, ++next_) {
                block.push_back(static_cast<float>(next_ % 30000) * STEP);
                block.push_back(static_cast<float>(next_ % 30000) * STEP);
            }
            std::span<const float> out = shift_.pass(block);
            EXPECT_EQ(out.size(), block.size());
            for (std::size_t i = 0; i < out.size(); i += 2) {
                heard.push_back(static_cast<int>(std::lround(out[i] / STEP)));
            }
        }
        return heard;
    }
    int next() const { return next_; }

private:
    TimeShift& shift_;
    int next_ = 1;
};

inline std::vector<int> range(int first, int count) {
    std::vector<int> result;
    for (int n = first; n < first + count; ++n) {
        result.push_back(n);
    }
    return result;
}
