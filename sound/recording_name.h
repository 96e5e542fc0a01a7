#pragma once

#include <chrono>
#include <string>
#include <string_view>

// `text` made fit to name a file on any desktop: no '/', no control characters, no leading
// dot or space, short enough for every file system; "Recording" when nothing is left.
std::string fileSafeName(std::string_view text);

// "<station> 2024-05-01 14.03.22.flac" in local time; from the second attempt on the name
// gets " (2)", " (3)" ... so that no earlier file is written over.
std::string recordingFileName(std::string_view station, std::chrono::system_clock::time_point start,
                              std::string_view extension, int attempt);
