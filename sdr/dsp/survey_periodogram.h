#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

// The power spectrum of I/Q samples, averaged over every transform since the last reset (liquid's
// spectral periodogram, Hann window, transforms side by side). Bins run from -rate/2 to +rate/2,
// 0 Hz at the middle; a spike at 0 Hz, which most sticks have, is smoothed over.
class SurveyPeriodogram {
public:
    SurveyPeriodogram(double sampleRate, std::size_t bins);
    ~SurveyPeriodogram();
    SurveyPeriodogram(const SurveyPeriodogram&) = delete;
    SurveyPeriodogram& operator=(const SurveyPeriodogram&) = delete;

    void execute(std::span<const std::complex<float>> iq);
    void reset();

    std::size_t transforms() const;
    double binHz() const { return sampleRate_ / static_cast<double>(power_.size()); }
    // Linear power per bin, averaged; valid until the next call.
    std::span<const float> power();
    // The frequency of bin `index` from the tuned frequency.
    double offsetOf(std::size_t index) const;

private:
    double sampleRate_;
    struct Liquid;
    std::unique_ptr<Liquid> liquid_;
    std::vector<float> power_;
};
