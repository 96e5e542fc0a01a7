/*
 * Writes a recording's title, local start time, comment and software name into its file through
 * libsndfile.
 */
#include "sound/recording_tags.h"

#include <ctime>
#include <string>

void tagRecording(SNDFILE* file, const RecordingRequest& request) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(request.start);
    std::tm local{};
    localtime_r(&seconds, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    std::string comment = request.frequency;
    if (!request.receiver.empty()) {
        // The comma appears only between two parts: "98.5 MHz" and "Tuner" give "98.5 MHz, Tuner",
        // a receiver alone stands by itself.
        comment += (comment.empty() ? "" : ", ") + request.receiver;
    }
    sf_set_string(file, SF_STR_TITLE, request.station.c_str());
    sf_set_string(file, SF_STR_DATE, date);
    sf_set_string(file, SF_STR_COMMENT, comment.c_str());
    sf_set_string(file, SF_STR_SOFTWARE, "kxtune");
}
