/*
 * Surveys a band as a chain of short steps, so the caller's thread is free between them. Each
 * step() does one piece of work and returns how long to wait before the next, or nothing once the
 * band is done. listening_ chooses the piece: while it holds a station its name is polled,
 * otherwise the channel tuned last is read.
 */
#include "ui/stepping_survey.h"

namespace {

// RDS repeats a station's name about three times a second: asked this often, a name shows up
// within a few polls, and one left unchanged over two polls is whole.
constexpr std::chrono::milliseconds RDS_POLL{100};
// At 100 ms apart, 25 polls give a station at most about 2.5 seconds to tell its name.
constexpr int RDS_POLLS = 25;
constexpr double MEGAHERTZ_PER_UNIT = 0.01;

}  // namespace

SteppingSurvey::SteppingSurvey(Receiver& receiver, const Band& band)
    : receiver_(receiver), band_(band) {
    ReceiverCapabilities capabilities = receiver.capabilities();
    settling_ = capabilities.settling;
    rds_ = capabilities.rds;
}

std::optional<std::chrono::milliseconds> SteppingSurvey::step() {
    if (!started_) {
        started_ = true;
        return tuneNext();
    }
    return listening_ ? listenForName() : readChannel();
}

double SteppingSurvey::progress() const {
    return static_cast<double>(channelsDone_) / band_.channelCount();
}

std::optional<std::chrono::milliseconds> SteppingSurvey::tuneNext() {
    if (channelsDone_ == band_.channelCount()) {
        return std::nullopt;
    }
    // With a lowest frequency of 8750 and a spacing of 10, the channel after three done ones is
    // 8780, or 87.80 MHz.
    tuned_ = band_.lowest + channelsDone_ * band_.spacing;
    receiver_.tuneTo(tuned_);
    return settling_;
}

// A receiver that measures no signal gives the band's picture from its status alone.
std::optional<std::chrono::milliseconds> SteppingSurvey::readChannel() {
    std::uint8_t status = receiver_.readStatus();
    bool heard = !(status & STATUS_NO_SIGNAL);
    std::optional<SignalMeasure> signal = receiver_.signalMeasure();
    if (signal) {
        levelUnit_ = signal->unit;
    }
    // Without a measure the level is 100 or 0, which fits the "%" that levelUnit_ starts with.
    float level = signal ? static_cast<float>(signal->value) : heard ? 100.0f : 0.0f;
    levels_.push_back({tuned_ * MEGAHERTZ_PER_UNIT, level});
    // Counted before any wait for a name, so tuneNext() moves on to the following channel
    // afterwards.
    ++channelsDone_;
    if (!heard) {
        return tuneNext();
    }
    SurveyedStation station;
    station.frequency = tuned_;
    station.signal = signal;
    station.stereo = !(status & STATUS_MONO);
    if (!rds_) {
        stations_.push_back(station);
        return tuneNext();
    }
    listening_ = station;
    // The last station's name must not count as the first of two equal polls here.
    nameBefore_.clear();
    pollsLeft_ = RDS_POLLS;
    return RDS_POLL;
}

std::optional<std::chrono::milliseconds> SteppingSurvey::listenForName() {
    receiver_.readStatus();
    std::string name(receiver_.stationName());
    bool whole = !name.empty() && name == nameBefore_;
    nameBefore_ = name;
    // When the polls run out, the name read last is kept, even if it is empty or unconfirmed.
    if (!whole && --pollsLeft_ > 0) {
        return RDS_POLL;
    }
    listening_->name = name;
    listening_->programmeType = receiver_.programmeType();
    stations_.push_back(*listening_);
    listening_.reset();
    return tuneNext();
}
