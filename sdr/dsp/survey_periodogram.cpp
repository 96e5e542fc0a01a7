/*
 * Feeds I/Q into liquid's spectral periodogram and reads the averaged spectrum back into power_.
 * The liquid handle sits in a struct defined here, which keeps liquid's types out of the header.
 * The constructor creates the handle and the destructor frees it.
 */
#include "sdr/dsp/survey_periodogram.h"

#include <liquid/liquid.h>

struct SurveyPeriodogram::Liquid {
    spgramcf periodogram;
};

SurveyPeriodogram::SurveyPeriodogram(double sampleRate, std::size_t bins)
    : sampleRate_(sampleRate), liquid_(std::make_unique<Liquid>()), power_(bins) {
    auto n = static_cast<unsigned>(bins);
    // The last argument is the hop: with 1024 bins, each transform takes 1024 new samples.
    liquid_->periodogram = spgramcf_create(n, LIQUID_WINDOW_HANN, n, n);
    spgramcf_set_alpha(liquid_->periodogram, -1);  // every transform weighs the same
}

SurveyPeriodogram::~SurveyPeriodogram() {
    spgramcf_destroy(liquid_->periodogram);
}

void SurveyPeriodogram::execute(std::span<const std::complex<float>> iq) {
    // liquid does not write to what it is given, but takes it as non-const.
    spgramcf_write(liquid_->periodogram, const_cast<std::complex<float>*>(iq.data()),
                   static_cast<unsigned>(iq.size()));
}

void SurveyPeriodogram::reset() {
    spgramcf_reset(liquid_->periodogram);
}

std::size_t SurveyPeriodogram::transforms() const {
    return static_cast<std::size_t>(spgramcf_get_num_transforms(liquid_->periodogram));
}

std::span<const float> SurveyPeriodogram::power() {
    spgramcf_get_psd_mag(liquid_->periodogram, power_.data());
    std::size_t middle = power_.size() / 2;
    // Reads a neighbour on both sides, so there must be at least three bins.
    power_[middle] = (power_[middle - 1] + power_[middle + 1]) / 2;
    return power_;
}

double SurveyPeriodogram::offsetOf(std::size_t index) const {
    // Both are cast before subtracting, since an unsigned difference would wrap below the middle.
    // With 1024 bins at 1.024 MS/s, index 0 gives -512 kHz.
    return (static_cast<double>(index) - static_cast<double>(power_.size() / 2)) * binHz();
}
