/*
 * Chains the surveys of a band's spans, one SpanSurvey at a time, and gathers their findings. The
 * DSP thread calls execute() and retunes to each frequency it returns; blocks captured at another
 * frequency are ignored. Findings cross to the window under a mutex, progress and the end of the
 * survey through atomics.
 */
#include "sdr/survey_work.h"

namespace {
constexpr double HERTZ_PER_UNIT = 10e3;
}

// spans_ and recording_ are declared before span_, which is built from both. The band needs at
// least one channel, or there is no front span.
SurveyWork::SurveyWork(const Band& band, double sampleRate, std::size_t largestBlock)
    : spans_(planSurvey(band, sampleRate)),
      spacingHz_(band.spacing * HERTZ_PER_UNIT),
      sampleRate_(sampleRate),
      largestBlock_(largestBlock),
      recording_(SpanSurvey::recordingRoom(sampleRate, largestBlock)),
      span_(std::make_unique<SpanSurvey>(spans_.front(), spacingHz_, sampleRate, largestBlock,
                                         recording_)) {}

SurveyWork::~SurveyWork() = default;

std::optional<double> SurveyWork::execute(std::span<const std::complex<float>> iq,
                                          double centerHz) {
    // Samples from before the retune to this span are still on their way.
    if (over() || centerHz != spans_[current_].centerHz) {
        return std::nullopt;
    }
    span_->execute(iq);
    double spans = static_cast<double>(spans_.size());
    // Spans weigh the same: halfway through the third of ten is (2 + 0.5) / 10 = 0.25.
    progress_.store((static_cast<double>(current_) + span_->progress()) / spans,
                    std::memory_order_relaxed);
    if (!span_->done()) {
        return std::nullopt;
    }
    {
        std::lock_guard lock(findings_);
        stations_.insert(stations_.end(), span_->stations().begin(), span_->stations().end());
        levels_.insert(levels_.end(), span_->levels().begin(), span_->levels().end());
    }
    if (++current_ == spans_.size()) {
        span_.reset();
        finished_.store(true, std::memory_order_release);
        return std::nullopt;
    }
    // The new span records over the old one's samples, which are no longer needed once its
    // findings are copied.
    span_ = std::make_unique<SpanSurvey>(spans_[current_], spacingHz_, sampleRate_, largestBlock_,
                                         recording_);
    return spans_[current_].centerHz;
}

void SurveyWork::takeFindings(std::vector<SurveyedStation>& stations,
                              std::vector<BandLevel>& levels) {
    std::lock_guard lock(findings_);
    stations = stations_;
    levels = levels_;
}
