#pragma once

#include <atomic>
#include <complex>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "receiver/band_survey.h"
#include "sdr/span_survey.h"
#include "sdr/survey_plan.h"

// A survey of the band as an SDR receiver's DSP thread does it, span after span, and as the
// window reads it. The DSP thread feeds it and retunes where it asks; the window takes what it
// found so far, or cancels it.
class SurveyWork {
public:
    SurveyWork(const Band& band, double sampleRate, std::size_t largestBlock);
    ~SurveyWork();

    // Where the device is to be tuned first.
    double firstCenterHz() const { return spans_.front().centerHz; }

    // DSP thread: samples captured with the device tuned to `centerHz`. Returns where to tune
    // it next when a span is done and another follows.
    std::optional<double> execute(std::span<const std::complex<float>> iq, double centerHz);

    void cancel() { cancelled_.store(true, std::memory_order_release); }
    // Finished or cancelled: the receiver goes back to listening.
    bool over() const {
        return finished_.load(std::memory_order_acquire) ||
               cancelled_.load(std::memory_order_acquire);
    }
    bool finished() const { return finished_.load(std::memory_order_acquire); }
    double progress() const { return progress_.load(std::memory_order_relaxed); }

    // Window thread: copies of what was found so far, in the spans done.
    void takeFindings(std::vector<SurveyedStation>& stations, std::vector<BandLevel>& levels);

private:
    std::vector<SurveySpan> spans_;
    double spacingHz_;
    double sampleRate_;
    std::size_t largestBlock_;
    std::size_t current_ = 0;                     // DSP thread only, like span_ and recording_
    std::vector<std::complex<float>> recording_;  // each span's in turn
    std::unique_ptr<SpanSurvey> span_;
    std::atomic<bool> cancelled_{false}, finished_{false};
    std::atomic<double> progress_{0};

    std::mutex findings_;  // guards what follows
    std::vector<SurveyedStation> stations_;
    std::vector<BandLevel> levels_;
};
