#include "sound/audio_output.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <utility>

#include "sound/real_time.h"

namespace {

constexpr unsigned FALLBACK_RATE = 48000;
// The server's buffer is what bridges a late thread, this program's or the server's own. The
// server splits it between the stream and the output's own latency, so the stream keeps a little
// over half of it: on a busy machine (load 20, and processes that only burn CPU) 40 ms broke the
// sound every few seconds, 80 ms still now and then. Each underrun in the server adds a step, up
// to the largest, so that together with the ring's cushion the sound stays within 150 ms of the
// air. After an underrun the server plays again as soon as it holds PREBUF_MS, which the ring's
// cushion gives it at once.
constexpr unsigned SERVER_BUFFER_MS = 100;
constexpr unsigned GROWTH_STEP_MS = 5;
constexpr unsigned LARGEST_SERVER_BUFFER_MS = 110;
constexpr unsigned PREBUF_MS = 20;
constexpr unsigned REQUEST_MS = 10;
// Queued sound beyond the cushion that is dropped rather than played late, from a producer that
// runs fast and does not follow the rate factor.
constexpr unsigned EXCESS_MS = 120;
// When the ring could not give the server all it asked for, the rest is offered again this soon:
// a server that ran dry asks for nothing more until it has its buffer back.
constexpr pa_usec_t RETRY_US = 5'000;
constexpr std::chrono::seconds START_TIMEOUT{3};
// Two seconds of stereo at 48 kHz: room for any producer burst.
constexpr std::size_t RING_SAMPLES = 2 * 48000 * AudioOutput::CHANNELS;

std::size_t framesFor(unsigned rate, unsigned ms) {
    return std::size_t{rate} * ms / 1000;
}

pa_buffer_attr bufferAttributes(unsigned rate, unsigned serverBufferMs) {
    std::uint32_t bytesPerMs = rate * AudioOutput::CHANNELS * sizeof(float) / 1000;
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.tlength = serverBufferMs * bytesPerMs;
    attributes.prebuf = PREBUF_MS * bytesPerMs;
    attributes.minreq = REQUEST_MS * bytesPerMs;
    attributes.fragsize = static_cast<std::uint32_t>(-1);
    return attributes;
}

std::string noSound(const std::string& why) {
    return "No sound: " + why +
           ". kxtune plays to the desktop's default output through PulseAudio or PipeWire, and "
           "plays as soon as one of them runs (check PULSE_SERVER if one does).";
}

}  // namespace

AudioOutput::AudioOutput() : ring_(RING_SAMPLES), serverBufferMs_(SERVER_BUFFER_MS) {}

AudioOutput::~AudioOutput() {
    connection_.stop();
}

std::string AudioOutput::start(const std::string& streamName) {
    streamName_ = streamName;
    if (!connection_.start()) {
        return noSound("the sound system could not be set up");
    }
    ServerConnection::Lock lock(connection_);
    // A server that is not there refuses at once; only one that is there may keep us waiting.
    bool answered = lock.waitUntil(
        [this] { return streamReady_ || connection_.failedAttempts() > 0; }, START_TIMEOUT);
    if (sampleRate_ == 0) {
        sampleRate_ = FALLBACK_RATE;
        drift_.emplace(FALLBACK_RATE);
    }
    running_ = true;
    if (streamReady_) {
        return {};
    }
    std::lock_guard problemLock(problemMutex_);
    problemReported_ = true;
    return noSound(!answered ? std::string("the sound server did not answer")
                             : connection_.failure());
}

// Under the connection's lock from here on, on its thread.

void AudioOutput::connected(pa_context* context) {
    context_ = context;
    if (sampleRate_ != 0) {
        openStream();
        return;
    }
    // The default output's own rate, asked once; the server converts if the default changes.
    pa_operation_unref(pa_context_get_server_info(context, serverInfoArrived, this));
}

void AudioOutput::serverInfoArrived(pa_context* context, const pa_server_info* info, void* self) {
    auto* output = static_cast<AudioOutput*>(self);
    if (context != output->context_) {
        return;
    }
    if (info == nullptr || info->default_sink_name == nullptr) {
        output->sinkInfoArrived(context, nullptr, 1, self);
        return;
    }
    pa_operation_unref(
        pa_context_get_sink_info_by_name(context, info->default_sink_name, sinkInfoArrived, self));
}

void AudioOutput::sinkInfoArrived(pa_context* context, const pa_sink_info* info, int eol,
                                  void* self) {
    auto* output = static_cast<AudioOutput*>(self);
    if (context != output->context_ || output->sampleRate_ != 0) {
        return;
    }
    unsigned rate = eol == 0 && info != nullptr ? info->sample_spec.rate : 0;
    rate = rate >= 8000 && rate <= 384000 ? rate : FALLBACK_RATE;
    output->sampleRate_ = rate;
    output->drift_.emplace(rate);
    output->openStream();
}

void AudioOutput::openStream() {
    pa_sample_spec format{PA_SAMPLE_FLOAT32NE, sampleRate_, CHANNELS};
    stream_ = pa_stream_new(context_, streamName_.c_str(), &format, nullptr);
    if (stream_ == nullptr) {
        connection_.reconnect();
        return;
    }
    playing_ = false;
    serverRanDry_ = false;
    pa_buffer_attr attributes = bufferAttributes(sampleRate_, serverBufferMs_);
    pa_stream_set_state_callback(stream_, streamStateChanged, this);
    pa_stream_set_write_callback(stream_, streamWantsData, this);
    pa_stream_set_underflow_callback(stream_, streamUnderflowed, this);
    auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_playback(stream_, nullptr, &attributes, flags, nullptr, nullptr) < 0) {
        connection_.reconnect();
    }
}

void AudioOutput::dropStream() {
    streamReady_ = false;
    if (retry_ != nullptr) {
        pa_threaded_mainloop_get_api(connection_.mainloop())->time_free(retry_);
        retry_ = nullptr;
    }
    if (stream_ != nullptr) {
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
}

void AudioOutput::lost() {
    dropStream();
    context_ = nullptr;
    reportProblem(connection_.failure());
}

std::size_t AudioOutput::write(std::span<const float> interleaved) {
    if (sampleRate_ == 0) {
        return 0;
    }
    std::size_t whole = interleaved.size() - interleaved.size() % CHANNELS;
    std::size_t taken = 0;
    // The time shift takes blocks of a bounded length, so it need not allocate for a long one.
    constexpr std::size_t PIECE = TimeShift::LARGEST_BLOCK_FRAMES * CHANNELS;
    for (std::size_t at = 0; at < whole; at += PIECE) {
        std::span<const float> heard =
            timeShift_.pass(interleaved.subspan(at, std::min(PIECE, whole - at)));
        recording_.take(heard, CHANNELS);
        std::size_t queued = ring_.write(heard);
        taken += queued;
        if (queued < heard.size()) {
            break;
        }
    }
    return taken / CHANNELS;
}

double AudioOutput::latencySeconds() const {
    double ring = sampleRate_ > 0 ? static_cast<double>(framesQueued()) / sampleRate_ : 0;
    if (connection_.mainloop() == nullptr) {
        return ring;
    }
    pa_usec_t server = 0;
    int negative = 0;
    ServerConnection::Lock lock(connection_);
    if (stream_ == nullptr || pa_stream_get_latency(stream_, &server, &negative) < 0 || negative) {
        server = 0;
    }
    return ring + static_cast<double>(server) / 1e6;
}

std::string AudioOutput::takeProblem() {
    std::lock_guard lock(problemMutex_);
    return std::exchange(problem_, std::string());
}

void AudioOutput::reportProblem(std::string problem) {
    std::lock_guard lock(problemMutex_);
    if (running_ && !problemReported_) {
        problemReported_ = true;
        problem_ = noSound(problem);
    }
}

void AudioOutput::streamStateChanged(pa_stream* stream, void* self) {
    auto* output = static_cast<AudioOutput*>(self);
    switch (pa_stream_get_state(stream)) {
        case PA_STREAM_READY: {
            output->streamReady_ = true;
            output->connection_.streamsWork();
            std::lock_guard lock(output->problemMutex_);
            output->problemReported_ = false;
            output->problem_.clear();
            break;
        }
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
            // The server ended it, as when its output went with nowhere else to go: all anew.
            output->connection_.reconnect();
            break;
        default:
            break;
    }
    output->connection_.wake();
}

void AudioOutput::streamWantsData(pa_stream*, std::size_t bytes, void* self) {
    static_cast<AudioOutput*>(self)->fill(bytes);
}

// The server found this stream's buffer empty: the sound thread, or the server, came too late.
// It plays again once its buffer is refilled, which it asks no more for: offer what there is.
void AudioOutput::streamUnderflowed(pa_stream* stream, void* self) {
    auto* output = static_cast<AudioOutput*>(self);
    output->underruns_.fetch_add(1, std::memory_order_relaxed);
    output->serverRanDry_ = true;
    output->setServerBuffer(
        std::min(output->serverBufferMs_ + GROWTH_STEP_MS, LARGEST_SERVER_BUFFER_MS));
    output->offerWhatIsAskedFor(stream);
}

void AudioOutput::offerWhatIsAskedFor(pa_stream* stream) {
    std::size_t wanted = pa_stream_writable_size(stream);
    if (wanted > 0 && wanted != static_cast<std::size_t>(-1)) {
        fill(wanted);
    }
}

void AudioOutput::retryDue(pa_mainloop_api* api, pa_time_event* event, const struct timeval*,
                           void* self) {
    auto* output = static_cast<AudioOutput*>(self);
    api->time_free(event);
    output->retry_ = nullptr;
    output->offerWhatIsAskedFor(output->stream_);
}

void AudioOutput::retrySoon() {
    if (retry_ != nullptr) {
        return;
    }
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(connection_.mainloop());
    struct timeval due;
    pa_timeval_add(pa_gettimeofday(&due), RETRY_US);
    retry_ = api->time_new(api, &due, retryDue, this);
}

void AudioOutput::setServerBuffer(unsigned ms) {
    if (ms == serverBufferMs_) {
        return;
    }
    serverBufferMs_ = ms;
    pa_buffer_attr attributes = bufferAttributes(sampleRate_, ms);
    if (pa_operation* operation =
            pa_stream_set_buffer_attr(stream_, &attributes, nullptr, nullptr)) {
        pa_operation_unref(operation);
    }
}

// Where the sound has broken anyway, what waits beyond the cushion is dropped, so that the break
// does not also leave the latency higher.
void AudioOutput::keepCushionOnly() {
    std::size_t cushion = framesFor(sampleRate_, CUSHION_MS) * CHANNELS;
    std::size_t queued = ring_.size();
    if (queued > cushion) {
        framesDropped_.fetch_add(ring_.discard(queued - cushion) / CHANNELS,
                                 std::memory_order_relaxed);
    }
    drift_->restart();
}

void AudioOutput::fill(std::size_t bytes) {
    void* buffer = nullptr;
    if (pa_stream_begin_write(stream_, &buffer, &bytes) < 0 || buffer == nullptr) {
        return;
    }
    if (!askedForRealTime_) {
        askedForRealTime_ = true;
        preferRealTime();
    }
    std::size_t samples = bytes / sizeof(float) / CHANNELS * CHANNELS;
    std::span<float> out(static_cast<float*>(buffer), samples);

    std::size_t cushion = framesFor(sampleRate_, CUSHION_MS) * CHANNELS;
    if (flushRequested_.exchange(false, std::memory_order_acquire)) {
        ring_.discard(ring_.size());
        playing_ = false;
    }
    if (!playing_ && ring_.size() >= cushion) {
        playing_ = true;
        serverRanDry_ = false;
        keepCushionOnly();
    }
    if (!playing_) {
        // Silence until the cushion is there keeps the stream asking.
        std::fill(out.begin(), out.end(), 0.0f);
        pa_stream_write(stream_, buffer, samples * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
        return;
    }
    std::size_t taken = ring_.read(out);
    std::size_t queued = ring_.size();
    if (taken < samples) {
        // The producer is late: the server plays on from its own buffer, and gets the rest as
        // it comes. Silence here would only make a gap where there need be none. Such a moment
        // says nothing of the clocks.
        drift_->restart();
        retrySoon();
    } else if (serverRanDry_ || queued > cushion + framesFor(sampleRate_, EXCESS_MS) * CHANNELS) {
        // Where the sound broke anyway, what waits beyond the cushion is dropped once the
        // server's buffer is full again, so that the break does not also leave the latency
        // higher.
        serverRanDry_ = false;
        keepCushionOnly();
    } else {
        // What is left after a request of the server's, about 10 ms of the cushion, may wander
        // by a few ms before the rate factor pulls it back: latency stays within its budget.
        drift_->afterRead(queued / CHANNELS, taken / CHANNELS, cushion / CHANNELS / 10,
                          cushion / CHANNELS / 2);
    }
    if (taken == 0) {
        pa_stream_cancel_write(stream_);
        return;
    }
    samples = taken;
    // Glide from the gain of the last buffer to the one asked for now.
    float target = gain_.load(std::memory_order_relaxed);
    std::size_t frames = samples / CHANNELS;
    float step = frames > 0 ? (target - appliedGain_) / static_cast<float>(frames) : 0.0f;
    for (std::size_t frame = 0; frame < frames; ++frame) {
        float gain = appliedGain_ + step * static_cast<float>(frame + 1);
        for (int channel = 0; channel < CHANNELS; ++channel) {
            out[frame * CHANNELS + channel] *= gain;
        }
    }
    appliedGain_ = target;
    framesPlayed_.fetch_add(frames, std::memory_order_relaxed);
    pa_stream_write(stream_, buffer, samples * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
}
