#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "receiver/band.h"
#include "receiver/band_survey.h"

class Receiver;

// A survey of the band by a V4L2 radio, a station at a time: the device's own seek takes it
// from station to station where it has one, else it steps through every channel and reads the
// signal until two readings agree (at most the radio's settling time). At each station it
// stays until the RDS name and programme type have come, or NO_RDS_LIMIT has passed without
// them. The levels are the signal in percent on each channel it measured. The radio goes back
// to the frequency it was on when the survey ends or is dropped.
class V4l2BandSurvey final : public BandSurvey {
public:
    static constexpr std::chrono::milliseconds NO_RDS_LIMIT{3000};
    // How often a stay at a station looks for its RDS, and a seek for its end.
    static constexpr std::chrono::milliseconds RDS_READINGS_APART{100};
    static constexpr std::chrono::milliseconds SEEK_LOOKS_APART{50};

    V4l2BandSurvey(Receiver& radio, const Band& band, Frequency tunedBefore, bool seeks);
    ~V4l2BandSurvey() override;

    std::optional<std::chrono::milliseconds> step() override;
    double progress() const override;
    const std::vector<SurveyedStation>& stations() const override { return stations_; }
    const std::vector<BandLevel>& levels() const override { return levels_; }
    const char* levelUnit() const override { return "%"; }

private:
    enum class Phase { Settling, Staying, Seeking, Over };
    using Clock = std::chrono::steady_clock;

    std::chrono::milliseconds tuneTo(Frequency channel);
    std::optional<std::chrono::milliseconds> settle();
    std::optional<std::chrono::milliseconds> stay();
    std::optional<std::chrono::milliseconds> moveOn();
    std::optional<std::chrono::milliseconds> seek();
    void end();

    Receiver& radio_;
    Band band_;
    Frequency tunedBefore_;
    bool seeks_;
    std::chrono::milliseconds settlingLimit_;
    Phase phase_ = Phase::Settling;
    Frequency channel_ = 0;
    Clock::time_point since_;
    std::optional<std::pair<std::uint8_t, std::optional<int>>> lastReading_;
    SurveyedStation station_;
    std::vector<SurveyedStation> stations_;
    std::vector<BandLevel> levels_;
};
