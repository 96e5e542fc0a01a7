#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Follows one channel of a steady tone as it is recorded, a piece at a time, without keeping the
// recording: every stretch of at least MIN_GAP_SECONDS without the tone, and the tone's pitch in
// each whole second that has no such stretch. The first second teaches it the tone's level.
class ToneWatch {
public:
    static constexpr double MIN_GAP_SECONDS = 0.020;

    struct Gap {
        double at;       // seconds from the start of the recording
        double seconds;  // how long the tone was missing
        bool silent;     // every sample in it was exactly zero
    };

    ToneWatch(double rate, double hz);

    void add(std::span<const float> samples);

    const std::vector<Gap>& gaps() const { return gaps_; }
    struct Pitch {
        double at;  // the second's start
        double hz;
    };

    // The pitch of each whole second with no gap and enough periods in it.
    const std::vector<Pitch>& pitches() const { return pitches_; }
    double level() const { return level_; }
    double seconds() const { return static_cast<double>(position_) / rate_; }

private:
    void learnLevel(float sample);
    void follow(float sample);
    void endSecond();

    double rate_;
    double hz_;
    std::uint64_t position_ = 0;
    float peak_ = 0;
    double level_ = 0;
    // Since the tone was last above a quarter of its level.
    std::uint64_t lastLoud_ = 0;
    bool allZeroSinceLoud_ = true;
    // Upward zero crossings of this second, once the tone has swung below half its level.
    bool armed_ = false;
    float previous_ = 0;
    double firstCrossing_ = -1, lastCrossing_ = -1;
    std::size_t crossings_ = 0;
    bool gapInSecond_ = false;
    std::vector<Gap> gaps_;
    std::vector<Pitch> pitches_;
};

// One gap as a line of a report: where it began, how long it was, and whether it was exact zeros.
std::string describe(const ToneWatch::Gap& gap);
