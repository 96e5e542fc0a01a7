/*
 * Reads a whole sound file into memory for tests: its format, interleaved samples and three text
 * tags, with a flag that tells a file that would not open from an empty one.
 */
#pragma once

#include <sndfile.h>

#include <filesystem>
#include <string>
#include <vector>

// A recording read back with libsndfile, as a player would read it.
struct DecodedRecording {
    bool opened = false;
    int rate = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved
    std::string title, date, comment;
};

inline DecodedRecording decodeRecording(const std::filesystem::path& path) {
    DecodedRecording decoded;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        return decoded;
    }
    decoded.opened = true;
    decoded.rate = info.samplerate;
    decoded.channels = info.channels;
    float piece[4096];
    // libsndfile wants a count divisible by the channels, so 4096 is rounded down: six channels
    // ask for 4092.
    for (sf_count_t got; (got = sf_read_float(file, piece, 4096 - 4096 % info.channels)) > 0;) {
        decoded.samples.insert(decoded.samples.end(), piece, piece + got);
    }
    auto text = [file](int which) {
        // A tag the file lacks comes back null, which std::string cannot be built from.
        const char* value = sf_get_string(file, which);
        return std::string(value ? value : "");
    };
    decoded.title = text(SF_STR_TITLE);
    decoded.date = text(SF_STR_DATE);
    decoded.comment = text(SF_STR_COMMENT);
    sf_close(file);
    return decoded;
}
