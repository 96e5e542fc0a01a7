#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "receiver/played_sound.h"
#include "sound/drift_correction.h"
#include "sound/recording_point.h"
#include "sound/sample_ring.h"
#include "sound/server_connection.h"
#include "sound/time_shift.h"

struct pa_context;
struct pa_stream;

// Plays interleaved stereo float samples (-1..1) on the desktop's default output through the
// PulseAudio protocol, which PulseAudio and PipeWire's pulse server both speak. The stream names
// no device, so the server moves it whenever the user picks another default output.
//
// The server's thread pulls from a ring that a producer thread fills with write(), which never
// blocks. Playback begins once a cushion of 50 ms is queued, with up to 100 ms more in the
// server. A late producer costs nothing while the server's buffer lasts: the server gets what the
// ring holds and the rest as it comes. After an underrun in the server its buffer grows a little,
// and the ring keeps no more than the cushion. A producer that can change its rate follows
// producerRateFactor(), which keeps the ring's level steady against the drift between its clock
// and the sound card's; one that runs far ahead anyway is cut back to the cushion, so latency
// stays bounded. Destroying the object stops the sound.
//
// When the server goes away the stream is made again as soon as it is back, at the same rate;
// meanwhile write() goes on taking sound until the ring is full, and the newest is played first.
class AudioOutput final : public PlayedSound, private ServerConnection::User {
public:
    static constexpr int CHANNELS = 2;
    // Sound queued in the ring before playback begins: more than the server asks for at once.
    static constexpr unsigned CUSHION_MS = 50;

    AudioOutput();
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Connects and starts the stream at the default output's own rate (so the server need not
    // resample), waiting at most a few seconds for a server that answers, not at all when there
    // is none. Returns an empty text when the stream plays, otherwise what went wrong, for the
    // user; it keeps trying either way. Call once.
    std::string start(const std::string& streamName);

    // Frames per second that write() takes, from start() on: the default output's at the first
    // connection, else 48000; 0 only when the sound system cannot be used at all.
    unsigned sampleRate() const override { return sampleRate_; }

    // Live radio paused and played on behind live: a stage of write(), before the ring.
    std::string pause() override { return timeShift_.pause(sampleRate_); }
    void resume() override { timeShift_.resume(); }
    void goLive() override { timeShift_.goLive(); }
    void playBehindLive(std::uint64_t frames) override { timeShift_.playBehindLive(frames); }
    bool paused() const override { return timeShift_.paused(); }
    bool timeShifted() const override { return timeShift_.shifted(); }
    std::uint64_t framesBehindLive() const override { return timeShift_.framesBehindLive(); }
    std::string takeTimeShiftNotice() override { return timeShift_.takeNotice(); }
    // The stream plays now.
    bool playing() const override { return streamReady_.load(std::memory_order_relaxed); }

    // Producer side: queues whole frames of `interleaved` and returns how many frames it took.
    // Never blocks; without a stream it takes nothing.
    std::size_t write(std::span<const float> interleaved);
    // Drops what is queued but not yet played, so that old sound does not follow a retune.
    void flush() { flushRequested_.store(true, std::memory_order_release); }

    // Producer side: the factor by which to scale the rate of what is written, so that the ring
    // neither fills nor drains.
    double producerRateFactor() const { return drift_ ? drift_->producerFactor() : 1.0; }

    // Linear factor applied to every sample; a change glides over one buffer, without a click.
    void setGain(float gain) { gain_.store(gain, std::memory_order_relaxed); }

    // What write() takes is recorded as it enters the ring, before the gain: the volume does
    // not change a recording.
    std::string startRecording(const RecordingRequest& request) override {
        return recording_.start(sampleRate_, request);
    }
    RecordingProgress stopRecording() override { return recording_.stop(); }
    RecordingProgress recordingProgress() const override { return recording_.progress(); }

    // A problem that arose after start (the server went away), once until the sound is back;
    // empty otherwise.
    std::string takeProblem();

    // Counters for tests and benchmarks: times the server ran dry (a gap in the sound), and
    // frames dropped to keep latency bounded.
    std::uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }
    std::uint64_t framesDropped() const { return framesDropped_.load(std::memory_order_relaxed); }
    std::uint64_t framesPlayed() const { return framesPlayed_.load(std::memory_order_relaxed); }
    std::size_t framesQueued() const { return ring_.size() / CHANNELS; }
    // How long a frame written now takes to be heard: what waits in the ring and in the server.
    double latencySeconds() const;

private:
    void connected(pa_context* context) override;
    void lost() override;
    static void serverInfoArrived(pa_context* context, const struct pa_server_info* info,
                                  void* self);
    static void sinkInfoArrived(pa_context* context, const struct pa_sink_info* info, int eol,
                                void* self);
    void openStream();
    void dropStream();
    static void streamStateChanged(pa_stream* stream, void* self);
    static void streamWantsData(pa_stream* stream, std::size_t bytes, void* self);
    static void streamUnderflowed(pa_stream* stream, void* self);
    static void retryDue(struct pa_mainloop_api* api, struct pa_time_event* event,
                         const struct timeval*, void* self);
    void offerWhatIsAskedFor(pa_stream* stream);
    void retrySoon();
    void fill(std::size_t bytes);
    void keepCushionOnly();
    void setServerBuffer(unsigned ms);
    void reportProblem(std::string problem);

    ServerConnection connection_{*this};
    std::string streamName_;
    // Touched under the connection's lock.
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    std::atomic<unsigned> sampleRate_{0};
    std::atomic<bool> streamReady_{false};

    TimeShift timeShift_;
    SampleRing ring_;
    RecordingPoint recording_;
    std::atomic<float> gain_{1.0f};
    float appliedGain_ = 1.0f;
    // Touched only by the server's thread: the cushion was reached; how much the server keeps;
    // the server ran dry since the last full fill; the rest of a request is due again.
    bool playing_ = false;
    unsigned serverBufferMs_;
    bool serverRanDry_ = false;
    struct pa_time_event* retry_ = nullptr;
    bool askedForRealTime_ = false;
    std::optional<DriftCorrection> drift_;
    std::atomic<bool> flushRequested_{false};
    std::atomic<std::uint64_t> underruns_{0};
    std::atomic<std::uint64_t> framesDropped_{0};
    std::atomic<std::uint64_t> framesPlayed_{0};

    bool running_ = false;  // start returned; set and read under the connection's lock
    std::mutex problemMutex_;
    std::string problem_;
    bool problemReported_ = false;
};
