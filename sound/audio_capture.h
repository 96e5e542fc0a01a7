#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "sound/server_connection.h"

struct pa_context;
struct pa_stream;
struct pa_source_info;

// Records the capture of one ALSA sound card through the PulseAudio protocol (PulseAudio or
// PipeWire's pulse server, whichever owns the card) as interleaved stereo floats, handed to
// `deliver` on a thread of its own as they arrive.
//
// The recording is pinned to the card: when the card goes it ends, and the server may not move
// it elsewhere (to the monitor of kxtune's own output, a feedback loop, or to a microphone).
// It begins again whenever the card is there: at start, when it appears later, and when the
// server comes back. Destroying the object stops it.
class AudioCapture final : private ServerConnection::User {
public:
    using Deliver = std::function<void(std::span<const float>)>;

    AudioCapture() = default;
    ~AudioCapture();
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    // Records ALSA card `card` at `rate` frames per second whenever the server has it. Returns
    // an empty text when recording runs, else what is wrong, for the user; it keeps looking
    // either way. Call once.
    std::string start(int card, unsigned rate, Deliver deliver);

    bool recording() const { return recording_.load(std::memory_order_relaxed); }
    std::uint64_t framesCaptured() const { return frames_.load(std::memory_order_relaxed); }

private:
    void connected(pa_context* context) override;
    void lost() override;
    void lookForCard();
    void record(const std::string& source);
    void dropStream();
    static void sourceChanged(pa_context* context, int event, std::uint32_t index, void* self);
    static void sourceListed(pa_context* context, const pa_source_info* info, int eol, void* self);
    static void streamStateChanged(pa_stream* stream, void* self);
    static void streamReadable(pa_stream* stream, std::size_t bytes, void* self);

    ServerConnection connection_{*this};
    std::string card_;
    unsigned rate_ = 0;
    Deliver deliver_;
    // Touched under the connection's lock.
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    bool listing_ = false;
    bool listAgain_ = false;
    bool listedOnce_ = false;
    std::optional<std::string> found_;
    std::atomic<bool> recording_{false};
    std::atomic<std::uint64_t> frames_{0};
};
