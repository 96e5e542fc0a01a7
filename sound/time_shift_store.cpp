#include "sound/time_shift_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

constexpr int CHANNELS = 2;
constexpr float FULL_SCALE = 32767.0f;

// An unlinked file: O_TMPFILE where the file system has it, else a named one unlinked at once.
int unlinkedFile(const std::string& directory) {
    int file = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (file >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) {
        return file;
    }
    std::string name = directory + "/kxtune-pause-XXXXXX";
    file = mkostemp(name.data(), O_CLOEXEC);
    if (file >= 0) {
        unlink(name.c_str());
    }
    return file;
}

}  // namespace

std::unique_ptr<TimeShiftStore> TimeShiftStore::open(const std::string& directory,
                                                     std::uint64_t frames, std::string& problem) {
    int file = unlinkedFile(directory);
    if (file < 0) {
        problem = "Live radio cannot be paused: no temporary file can be made in " + directory +
                  " (" + std::strerror(errno) + "). The radio plays on live.";
        return nullptr;
    }
    posix_fadvise(file, 0, 0, POSIX_FADV_SEQUENTIAL);
    return std::unique_ptr<TimeShiftStore>(new TimeShiftStore(file, std::max<std::uint64_t>(frames, 1)));
}

TimeShiftStore::~TimeShiftStore() {
    ::close(file_);
}

bool TimeShiftStore::append(std::span<const float> interleaved) {
    std::size_t chunk = std::min<std::uint64_t>(BLOCK_SAMPLES / CHANNELS, frames_) * CHANNELS;
    for (std::size_t at = 0; at + CHANNELS <= interleaved.size(); at += chunk) {
        std::span<const float> piece = interleaved.subspan(at, std::min(chunk, interleaved.size() - at));
        std::size_t samples = piece.size() - piece.size() % CHANNELS;
        for (std::size_t i = 0; i < samples; ++i) {
            block_[i] = static_cast<std::int16_t>(
                std::lrint(std::clamp(piece[i], -1.0f, 1.0f) * FULL_SCALE));
        }
        if (!transfer(written_, std::span(block_, samples), true)) {
            return false;
        }
        written_ += samples / CHANNELS;
    }
    if (written_ - read_ > frames_) {
        read_ = written_ - frames_;
        capped_ = true;
    }
    publishDelay();
    return true;
}

bool TimeShiftStore::take(std::span<float> interleaved) {
    std::size_t chunk = std::min<std::uint64_t>(BLOCK_SAMPLES / CHANNELS, frames_) * CHANNELS;
    for (std::size_t at = 0; at < interleaved.size(); at += chunk) {
        std::span<float> piece = interleaved.subspan(at, std::min(chunk, interleaved.size() - at));
        std::size_t kept = std::min<std::uint64_t>(piece.size() / CHANNELS, written_ - read_) * CHANNELS;
        if (!transfer(read_, std::span(block_, kept), false)) {
            return false;
        }
        for (std::size_t i = 0; i < kept; ++i) {
            piece[i] = static_cast<float>(block_[i]) / FULL_SCALE;
        }
        std::fill(piece.begin() + static_cast<std::ptrdiff_t>(kept), piece.end(), 0.0f);
        read_ += kept / CHANNELS;
    }
    publishDelay();
    return true;
}

void TimeShiftStore::setDelay(std::uint64_t frames) {
    read_ = written_ - std::min({frames, written_, frames_});
    publishDelay();
}

void TimeShiftStore::clear() {
    written_ = 0;
    read_ = 0;
    capped_ = false;
    error_ = 0;
    publishDelay();
    if (ftruncate(file_, 0) < 0) {
        error_ = errno;
    }
}

// A piece that runs past the end of the file goes on at its start.
bool TimeShiftStore::transfer(std::uint64_t frame, std::span<std::int16_t> samples, bool writing) {
    std::uint64_t at = frame % frames_;
    while (!samples.empty()) {
        std::size_t room = static_cast<std::size_t>(frames_ - at) * CHANNELS;
        std::size_t count = std::min(samples.size(), room);
        auto* bytes = reinterpret_cast<char*>(samples.data());
        std::size_t size = count * sizeof(std::int16_t);
        off_t offset = static_cast<off_t>(at * CHANNELS * sizeof(std::int16_t));
        while (size > 0) {
            ssize_t done = writing ? pwrite(file_, bytes, size, offset) : pread(file_, bytes, size, offset);
            if (done < 0 && errno == EINTR) {
                continue;
            }
            if (done < 0) {
                error_ = errno;
                return false;
            }
            if (done == 0 && writing) {
                error_ = ENOSPC;
                return false;
            }
            if (done == 0) {
                // Beyond the file's end: a hole never written, silence.
                std::memset(bytes, 0, size);
                break;
            }
            bytes += done;
            size -= static_cast<std::size_t>(done);
            offset += done;
        }
        samples = samples.subspan(count);
        at = 0;
    }
    return true;
}
