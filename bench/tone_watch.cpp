/*
 * Measures a steady tone sample by sample, keeping just running state between calls. The first
 * second sets the level; after it, follow() logs gaps and zero crossings, and endSecond() turns
 * those crossings into one pitch. Because position_ and previous_ carry over from one add() to the
 * next, the caller may cut the recording into pieces anywhere.
 */
#include "tone_watch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

ToneWatch::ToneWatch(double rate, double hz) : rate_(rate), hz_(hz) {}

void ToneWatch::add(std::span<const float> samples) {
    auto secondLength = static_cast<std::uint64_t>(rate_);
    for (float sample : samples) {
        if (position_ < secondLength) {
            learnLevel(sample);
        } else {
            follow(sample);
        }
        previous_ = sample;
        ++position_;
        // The end of the first second is skipped, since learnLevel() counted no crossings in it.
        if (position_ % secondLength == 0 && position_ > secondLength) {
            endSecond();
        }
    }
}

void ToneWatch::learnLevel(float sample) {
    peak_ = std::max(peak_, std::fabs(sample));
    if (position_ + 1 == static_cast<std::uint64_t>(rate_)) {
        level_ = peak_;
        lastLoud_ = position_;
    }
}

// A tone never stays below a quarter of its level for more than a small part of its period, so a
// longer stretch below it is sound missing.
void ToneWatch::follow(float sample) {
    float magnitude = std::fabs(sample);
    if (magnitude > 0.25 * level_) {
        std::uint64_t quiet = position_ - lastLoud_;
        // A gap is recorded when the first loud sample after it arrives, dated from the last loud
        // one before it.
        if (static_cast<double>(quiet) >= MIN_GAP_SECONDS * rate_) {
            gaps_.push_back({static_cast<double>(lastLoud_) / rate_,
                             static_cast<double>(quiet) / rate_, allZeroSinceLoud_});
            gapInSecond_ = true;
            armed_ = false;
        }
        lastLoud_ = position_;
        allZeroSinceLoud_ = true;
    } else if (sample != 0.0f) {
        allZeroSinceLoud_ = false;
    }
    if (sample < -0.5 * level_) {
        // Requiring a swing below half the level keeps noise around zero from counting as several
        // crossings.
        armed_ = true;
    } else if (armed_ && previous_ < 0 && sample >= 0) {
        armed_ = false;
        // Interpolates between the two samples: with -0.25 at position 99 and 0.75 at position
        // 100, the crossing is at 99.25.
        double crossing = static_cast<double>(position_) - 1 + previous_ / (previous_ - sample);
        if (firstCrossing_ < 0) {
            firstCrossing_ = crossing;
        }
        lastCrossing_ = crossing;
        ++crossings_;
    }
}

void ToneWatch::endSecond() {
    bool quietNow = static_cast<double>(position_ - lastLoud_) >= MIN_GAP_SECONDS * rate_;
    if (!gapInSecond_ && !quietNow && crossings_ > hz_ / 2) {
        // N crossings enclose N - 1 periods, so 441 crossings give 440 periods over the span from
        // first to last.
        pitches_.push_back(
            {static_cast<double>(position_) / rate_ - 1,
             static_cast<double>(crossings_ - 1) * rate_ / (lastCrossing_ - firstCrossing_)});
    }
    // A gap still open here also spoils the second that follows.
    gapInSecond_ = quietNow;
    firstCrossing_ = lastCrossing_ = -1;
    crossings_ = 0;
}

std::string describe(const ToneWatch::Gap& gap) {
    char line[80];
    std::snprintf(line, sizeof line, "gap at %.3f s: %.1f ms%s", gap.at, gap.seconds * 1e3,
                  gap.silent ? ", exact zeros" : "");
    return line;
}
