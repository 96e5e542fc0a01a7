#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "shell/profile_store.h"
#include "ui/survey_result.h"

// The last band survey, kept in the profile under KXTUNE as "SURVEY". Another tuner's survey,
// saved meanwhile, is the last one as well.
class SavedSurvey final : public SurveyRecord {
public:
    explicit SavedSurvey(ProfileStore& profile) : profile_(profile) {}

    SurveyResult last() const override;
    std::string keep(const SurveyResult& result) override;

private:
    ProfileStore& profile_;
};

// The stored form: little-endian, a version byte first. Bytes that are not a survey of this
// version read as nothing.
std::vector<std::uint8_t> encodeSurvey(const SurveyResult& result);
std::optional<SurveyResult> decodeSurvey(const std::vector<std::uint8_t>& bytes);
