#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "receiver/band.h"
#include "receiver/band_survey.h"
#include "receiver/receiver.h"

// The survey of a receiver without a way of its own: it tunes each channel of the band in turn,
// waits as long as a scan step does, and takes what the receiver reports there. Where the
// receiver has RDS it stays on each station a little for its name. It tunes nothing back: the
// tuner does that when the survey is over.
class SteppingSurvey final : public BandSurvey {
public:
    SteppingSurvey(Receiver& receiver, const Band& band);

    std::optional<std::chrono::milliseconds> step() override;
    double progress() const override;
    const std::vector<SurveyedStation>& stations() const override { return stations_; }
    const std::vector<BandLevel>& levels() const override { return levels_; }
    const char* levelUnit() const override { return levelUnit_; }

private:
    std::optional<std::chrono::milliseconds> tuneNext();
    std::optional<std::chrono::milliseconds> readChannel();
    std::optional<std::chrono::milliseconds> listenForName();

    Receiver& receiver_;
    Band band_;
    std::chrono::milliseconds settling_;
    bool rds_;
    const char* levelUnit_ = "%";

    Frequency tuned_ = 0;
    Frequency channelsDone_ = 0;
    bool started_ = false;
    // A station heard, while its RDS name is awaited.
    std::optional<SurveyedStation> listening_;
    std::string nameBefore_;
    int pollsLeft_ = 0;

    std::vector<SurveyedStation> stations_;
    std::vector<BandLevel> levels_;
};
