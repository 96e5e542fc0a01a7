#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "receiver/recording.h"
#include "sound/rate_converter.h"
#include "sound/recording_file.h"
#include "sound/sound_tap.h"

// Writes what comes through a sound tap into a recording file, on a thread of its own that
// wakes a few times a second: the encoding and the disk never hold up the sound. A full disk,
// a failed write or a deleted file end the recording with the reason; the file is finished on
// every path, and nothing written before is lost.
class Recorder {
public:
    // Seconds of sound the tap holds for the writer.
    static constexpr unsigned TAP_SECONDS = 4;

    // Opens the file and the tap; null, with the reason in `problem`, when the file cannot be
    // made.
    static std::unique_ptr<Recorder> start(SoundTap& tap, unsigned rate,
                                           const RecordingRequest& request, std::string& problem);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Closes the tap, writes what it still holds, finishes the file and says how it stood.
    RecordingProgress stop();
    RecordingProgress progress() const;

private:
    Recorder(SoundTap& tap, SampleRing& ring, unsigned rate, std::unique_ptr<RecordingFile> file,
             RecordingFormat format);
    void run();
    // Writes what the ring holds; returns why the recording has to end, or nothing.
    std::string drain();

    SoundTap& tap_;
    SampleRing& ring_;
    unsigned rate_;
    std::unique_ptr<RecordingFile> file_;
    std::optional<RateConverter> converter_;
    std::filesystem::path path_;
    std::vector<float> piece_;

    std::atomic<std::uint64_t> frames_{0};
    std::atomic<std::uint64_t> bytes_{0};
    std::atomic<bool> active_{true};

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;  // under mutex_
    std::string problem_;    // under mutex_
    std::thread writer_;
};
