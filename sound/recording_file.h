#pragma once

#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "receiver/recording.h"

// One recording's file: created new (never over another), tagged, stereo, and complete and
// playable once closed, whatever happened to it meanwhile.
class RecordingFile {
public:
    // Opus takes only these rates; others are converted to 48000 before they come here.
    static bool opusTakes(unsigned rate);

    // Creates the folder when needed and a file named by station and start in it. Null, with
    // the reason in `problem`, when it cannot.
    static std::unique_ptr<RecordingFile> create(const RecordingRequest& request, unsigned rate,
                                                 std::string& problem);
    ~RecordingFile();
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Appends interleaved stereo frames; false, with the reason in `problem`, when they could
    // not all be written.
    bool write(std::span<const float> samples, std::string& problem);
    std::uint64_t bytes() const;
    // The file was deleted under us, alone or with its folder.
    bool deleted() const;
    // Room left on its file system is too little to go on and still finish the file.
    bool nearlyFull() const;
    // Finishes the file. A deleted one is written back to its path, folder and all. Returns
    // why that could not be done; empty when the file is whole where path() says.
    std::string close();

private:
    RecordingFile(std::filesystem::path path, int descriptor, SNDFILE* file)
        : path_(std::move(path)), descriptor_(descriptor), file_(file) {}
    std::string restore();

    std::filesystem::path path_;
    int descriptor_;
    SNDFILE* file_;
    std::uint64_t finalBytes_ = 0;
};
