#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "receiver/band_survey.h"
#include "sdr/dsp/survey_periodogram.h"
#include "sdr/dsp/station_listener.h"
#include "sdr/survey_plan.h"

// The survey of one span, fed the I/Q captured there: a moment for the device to settle, then
// the averaged spectrum, in which it finds the carriers, then every station listened to at once
// until each has told its RDS name and programme type, has shown no RDS at all for
// NO_RDS_SECONDS, or LONGEST_LISTEN_SECONDS have passed. The listening starts with the samples
// the spectrum was taken from, kept in `recording`, so that the spectrum costs a span with
// stations no time. Time is counted in samples.
class SpanSurvey {
public:
    static constexpr double SETTLE_SECONDS = 0.02;
    static constexpr double SPECTRUM_SECONDS = 0.05;
    static constexpr double NO_RDS_SECONDS = 0.6;
    static constexpr double LONGEST_LISTEN_SECONDS = 3;
    // Resolution of the picture of the band, and of the search for carriers.
    static constexpr double BIN_HZ = 10e3;

    // `recording` holds at least recordingRoom() samples and outlives the span's survey.
    SpanSurvey(const SurveySpan& span, double spacingHz, double sampleRate,
               std::size_t largestBlock, std::span<std::complex<float>> recording);
    static std::size_t recordingRoom(double sampleRate, std::size_t largestBlock);
    ~SpanSurvey();

    void execute(std::span<const std::complex<float>> iq);
    bool done() const { return done_; }
    // How far it has come, 0 to 1, counting the longest it may listen.
    double progress() const;

    // What it found, by rising frequency; complete once done.
    const std::vector<SurveyedStation>& stations() const { return stations_; }
    // The spectrum over the span's channels, in dB above the noise floor; from the end of the
    // spectrum on.
    const std::vector<BandLevel>& levels() const { return levels_; }

private:
    void findStations();
    void listenToRecording();
    bool heardEnough() const;
    void conclude();

    SurveySpan span_;
    double spacingHz_;
    double sampleRate_;
    std::size_t largestBlock_;
    std::uint64_t samples_ = 0;
    std::uint64_t listenedFrom_ = 0;
    SurveyPeriodogram spectrum_;
    std::span<std::complex<float>> recording_;
    std::size_t recorded_ = 0;
    std::vector<std::unique_ptr<StationListener>> listeners_;
    std::vector<Frequency> listenedChannels_;
    bool spectrumTaken_ = false;
    bool done_ = false;
    std::vector<SurveyedStation> stations_;
    std::vector<BandLevel> levels_;
};
