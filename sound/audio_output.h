#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>

#include "sound/sample_ring.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

// Plays interleaved stereo float samples (-1..1) on the desktop's default output through the
// PulseAudio protocol, which PulseAudio and PipeWire's pulse server both speak. The stream names
// no device, so the server moves it whenever the user picks another default output.
//
// The server's thread pulls from a ring that a producer thread fills with write(), which never
// blocks. Playback begins once a cushion of 60 ms is queued; after an underrun the cushion grows a
// little and is built up again. A producer running ahead of the output is cut back to the
// cushion, so latency stays bounded. Destroying the object stops the sound.
class AudioOutput {
public:
    static constexpr int CHANNELS = 2;
    // Sound queued before playback begins, and again after an underrun.
    static constexpr unsigned CUSHION_MS = 60;

    AudioOutput();
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Connects and starts the stream at the default output's own rate (so the server need not
    // resample), waiting at most a few seconds. Returns an empty text when the stream plays,
    // otherwise what went wrong, for the user. Call once.
    std::string start(const std::string& streamName);

    // Frames per second that write() takes; 0 before a successful start.
    unsigned sampleRate() const { return sampleRate_; }

    // Producer side: queues whole frames of `interleaved` and returns how many frames it took.
    // Never blocks; without a stream it takes nothing.
    std::size_t write(std::span<const float> interleaved);
    // Drops what is queued but not yet played, so that old sound does not follow a retune.
    void flush() { flushRequested_.store(true, std::memory_order_release); }

    // Linear factor applied to every sample; a change glides over one buffer, without a click.
    void setGain(float gain) { gain_.store(gain, std::memory_order_relaxed); }

    // A problem that arose after start (the server went away), once; empty otherwise.
    std::string takeProblem();

    // Counters for tests and benchmarks.
    std::uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }
    std::uint64_t framesPlayed() const { return framesPlayed_.load(std::memory_order_relaxed); }
    std::size_t framesQueued() const { return ring_.size() / CHANNELS; }
    // How long a frame written now takes to be heard: what waits in the ring and in the server.
    double latencySeconds() const;

private:
    static void contextStateChanged(pa_context* context, void* self);
    static void streamStateChanged(pa_stream* stream, void* self);
    static void streamWantsData(pa_stream* stream, std::size_t bytes, void* self);
    void fill(std::size_t bytes);
    void reportProblem(std::string problem);
    void stop();

    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    unsigned sampleRate_ = 0;

    SampleRing ring_;
    std::atomic<float> gain_{1.0f};
    float appliedGain_ = 1.0f;
    // Touched only by the server's thread: the cushion was reached; how large the cushion is.
    bool playing_ = false;
    unsigned cushionMs_;
    std::atomic<bool> flushRequested_{false};
    std::atomic<std::uint64_t> underruns_{0};
    std::atomic<std::uint64_t> framesPlayed_{0};

    bool running_ = false;  // start succeeded; set and read under the main loop's lock
    std::mutex problemMutex_;
    std::string problem_;
    bool problemReported_ = false;
};
