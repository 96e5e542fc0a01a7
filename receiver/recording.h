#pragma once

#include <chrono>
#include <cstdint>
#include <string>

enum class RecordingFormat { flac, opus, wav };

// Paths are plain strings here, so that no user of the seam gets std::quoted by argument lookup.

// What a recording is made of: where it goes, what it is called and tagged with.
struct RecordingRequest {
    std::string folder;
    // The RDS name, else the frequency text; the file is named and titled by it.
    std::string station;
    // For the comment: "99.10 MHz" and the receiver's name.
    std::string frequency;
    std::string receiver;
    std::chrono::system_clock::time_point start;
    RecordingFormat format = RecordingFormat::flac;
};

// How a recording stands, read from the window's thread.
struct RecordingProgress {
    bool active = false;
    std::string file;
    double seconds = 0;
    std::uint64_t bytes = 0;
    // Frames the recorder could not take in time; the file lacks them.
    std::uint64_t droppedFrames = 0;
    // Why the recording ended by itself (a full disk, a folder gone); empty otherwise.
    std::string problem;
};

// "flac", "opus", "wav"; false for any other word.
bool recordingFormatNamed(const std::string& name, RecordingFormat& format);
const char* extensionOf(RecordingFormat format);
