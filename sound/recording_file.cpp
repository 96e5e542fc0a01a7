/*
 * Creates a recording's file, feeds frames to libsndfile and finishes the file on closing. The
 * descriptor and the libsndfile handle refer to one open file: samples go through the handle,
 * while size, deletion and free space are asked of the descriptor. create() is the way in, and
 * close(), which the destructor also runs, ends both. The descriptor outlives the handle, so a
 * file whose name was removed can still be read and copied back to its path.
 */
#include "sound/recording_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "sound/recording_name.h"
#include "sound/recording_tags.h"

namespace {

constexpr int CHANNELS = 2;
constexpr unsigned OPUS_RATE = 48000;
// Room kept free so that the last frames and the finished header still fit.
constexpr std::uint64_t RESERVE_BYTES = 256 * 1024;
constexpr int MOST_ATTEMPTS = 1000;

int formatCode(RecordingFormat format) {
    switch (format) {
        case RecordingFormat::opus:
            return SF_FORMAT_OGG | SF_FORMAT_OPUS;
        case RecordingFormat::wav:
            return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        case RecordingFormat::flac:
            break;
    }
    return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
}

std::string reason(int error) {
    return std::strerror(error);
}

// A new file, never one that is there: the next free name " (2)", " (3)" ...
int createNew(const RecordingRequest& request, std::filesystem::path& path, std::string& problem) {
    for (int attempt = 1; attempt <= MOST_ATTEMPTS; ++attempt) {
        path =
            std::filesystem::path(request.folder) /
            recordingFileName(request.station, request.start, extensionOf(request.format), attempt);
        // O_EXCL makes the check and the creation one step, so a file that appears in between is
        // not overwritten. The descriptor is readable too because restore() reads the recording
        // back through it.
        int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        // Only a taken name leads to the next attempt; another error, such as a missing
        // permission, ends the search at once.
        if (descriptor >= 0 || errno != EEXIST) {
            if (descriptor < 0) {
                problem = "Cannot create " + path.string() + ": " + reason(errno) + ".";
            }
            return descriptor;
        }
    }
    problem = "Cannot create a recording in " + request.folder + ": every name for it is taken.";
    return -1;
}

}  // namespace

bool RecordingFile::opusTakes(unsigned rate) {
    return rate == 8000 || rate == 12000 || rate == 16000 || rate == 24000 || rate == OPUS_RATE;
}

std::unique_ptr<RecordingFile> RecordingFile::create(const RecordingRequest& request, unsigned rate,
                                                     std::string& problem) {
    std::error_code error;
    std::filesystem::create_directories(request.folder, error);
    if (error) {
        problem = "Cannot create the folder " + request.folder + ": " + error.message() + ".";
        return nullptr;
    }
    std::filesystem::path path;
    int descriptor = createNew(request, path, problem);
    if (descriptor < 0) {
        return nullptr;
    }
    SF_INFO info{};
    // Opus at 44100 is set up as 48000, so its samples must arrive converted; Opus at 16000 and
    // FLAC at 44100 keep their own rate.
    info.samplerate = static_cast<int>(
        request.format == RecordingFormat::opus && !opusTakes(rate) ? OPUS_RATE : rate);
    info.channels = CHANNELS;
    info.format = formatCode(request.format);
    // SF_FALSE leaves the descriptor open after sf_close(), which close() relies on.
    SNDFILE* file = sf_open_fd(descriptor, SFM_WRITE, &info, SF_FALSE);
    if (!file) {
        problem = "Cannot record into " + path.string() + ": " + sf_strerror(nullptr) + ".";
        ::close(descriptor);
        ::unlink(path.c_str());
        return nullptr;
    }
    // Samples beyond full scale are clipped instead of wrapping round when they become integers.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    tagRecording(file, request);
    return std::unique_ptr<RecordingFile>(new RecordingFile(path, descriptor, file));
}

RecordingFile::~RecordingFile() {
    close();
}

bool RecordingFile::write(std::span<const float> samples, std::string& problem) {
    // Counts frames, not samples: 2048 floats are 1024 stereo frames.
    auto frames = static_cast<sf_count_t>(samples.size() / CHANNELS);
    // Cleared so that an error left by an earlier call is not reported for this one; if it stays
    // zero, libsndfile gives the reason.
    errno = 0;
    if (sf_writef_float(file_, samples.data(), frames) == frames) {
        return true;
    }
    problem = errno != 0 ? reason(errno) : sf_strerror(file_);
    return false;
}

std::uint64_t RecordingFile::bytes() const {
    struct stat status {};
    return descriptor_ >= 0 && ::fstat(descriptor_, &status) == 0
               ? static_cast<std::uint64_t>(status.st_size)
               : finalBytes_;
}

// A file that was only renamed still has a link and does not count; one whose last name is gone
// has none.
bool RecordingFile::deleted() const {
    struct stat status {};
    return descriptor_ >= 0 && ::fstat(descriptor_, &status) == 0 && status.st_nlink == 0;
}

bool RecordingFile::nearlyFull() const {
    // With 4096-byte units this turns true below 64 free ones. A failed query or a closed file
    // counts as not nearly full.
    struct statvfs room {};
    return descriptor_ >= 0 && ::fstatvfs(descriptor_, &room) == 0 &&
           static_cast<std::uint64_t>(room.f_bavail) * room.f_frsize < RESERVE_BYTES;
}

std::string RecordingFile::close() {
    if (descriptor_ < 0) {
        return {};
    }
    std::string problem;
    // sf_close() writes what is still due, so it must come before restore() copies the bytes.
    if (file_ && sf_close(file_) != 0) {
        problem =
            std::string("Cannot finish ") + path_.string() + ": " + sf_strerror(nullptr) + ".";
    }
    file_ = nullptr;
    if (problem.empty() && deleted()) {
        problem = restore();
    }
    // Measured while the descriptor is still open, because bytes() falls back to this value
    // afterwards.
    finalBytes_ = bytes();
    ::close(descriptor_);
    // Marks the file as closed: a second close(), such as the destructor's, returns early with no
    // problem.
    descriptor_ = -1;
    return problem;
}

// The open file still holds every byte: they go to a new file at the old path.
std::string RecordingFile::restore() {
    std::error_code error;
    std::filesystem::create_directories(path_.parent_path(), error);
    // If the folder could not be made, this open fails and gives the reason. O_EXCL refuses a path
    // that something else has taken meanwhile.
    int copy = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (copy < 0) {
        return "Cannot keep the recording at " + path_.string() + ": " + reason(errno) + ".";
    }
    char buffer[65536];
    off_t offset = 0;
    ssize_t got = 0;
    std::string problem;
    // pread() takes its own offset, so the copy starts at byte 0 wherever libsndfile left the file
    // position.
    while ((got = ::pread(descriptor_, buffer, sizeof buffer, offset)) > 0) {
        // A write may take only a part: after 40000 of 65536 bytes the next one starts at buffer +
        // 40000 with 25536 left. An interrupted write adds nothing and is tried again.
        for (ssize_t done = 0; done < got;) {
            ssize_t put = ::write(copy, buffer + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno != EINTR) {
                problem =
                    "Cannot keep the recording at " + path_.string() + ": " + reason(errno) + ".";
                // Carries the failure out of the inner loop, so that the outer one stops as well.
                got = -1;
                break;
            }
            done += put > 0 ? put : 0;
        }
        if (got < 0) {
            break;
        }
        offset += got;
    }
    // Closing can report a write error that came late; an earlier problem is kept in preference to
    // it.
    if (::close(copy) != 0 && problem.empty()) {
        problem = "Cannot keep the recording at " + path_.string() + ": " + reason(errno) + ".";
    }
    return problem;
}
