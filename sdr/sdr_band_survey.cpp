#include "sdr/sdr_band_survey.h"

std::optional<std::chrono::milliseconds> SdrBandSurvey::step() {
    bool over = work_->over();  // before the findings, so the last span's are among them
    work_->takeFindings(stations_, levels_);
    if (over) {
        return std::nullopt;
    }
    return POLL;
}
