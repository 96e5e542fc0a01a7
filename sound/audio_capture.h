#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <thread>

struct pa_simple;

// Records the capture of one ALSA sound card through the PulseAudio protocol (PulseAudio or
// PipeWire's pulse server, whichever owns the card) as interleaved stereo floats, on a thread
// of its own that hands every 10 ms piece to `deliver`. Destroying the object stops it.
class AudioCapture {
public:
    using Deliver = std::function<void(std::span<const float>)>;

    AudioCapture() = default;
    ~AudioCapture();
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    // Finds the server's source for ALSA card `card` and records it at `rate` frames per
    // second. Returns an empty text when recording runs, else what went wrong, for the user.
    std::string start(int card, unsigned rate, Deliver deliver);

    std::uint64_t framesCaptured() const { return frames_.load(std::memory_order_relaxed); }

private:
    void record(std::size_t samplesPerPiece);

    pa_simple* stream_ = nullptr;
    Deliver deliver_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> frames_{0};
    std::thread thread_;
};
