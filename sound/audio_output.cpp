#include "sound/audio_output.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <utility>

#include "sound/real_time.h"

namespace {

constexpr unsigned FALLBACK_RATE = 48000;
// Each underrun adds a step to the buffer that ran dry, up to the largest, so a busy machine
// costs a little latency rather than repeated gaps. The ring runs dry when the producer is late;
// the server's buffer when this program's sound thread, or the server, is.
constexpr unsigned GROWTH_STEP_MS = 20;
constexpr unsigned LARGEST_CUSHION_MS = 90;
constexpr unsigned LARGEST_SERVER_BUFFER_MS = 100;
// Queued sound beyond the cushion that is dropped rather than played late, from a producer that
// runs fast and does not follow the rate factor.
constexpr unsigned EXCESS_MS = 120;
// How far above the cushion the ring's level may rise before the rate factor pulls it back.
constexpr unsigned DRIFT_ROOM_MS = 30;
// What the server keeps buffered on its side at first, and how often it asks for more.
constexpr unsigned SERVER_BUFFER_MS = 40;
constexpr unsigned REQUEST_MS = 10;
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
    attributes.prebuf = static_cast<std::uint32_t>(-1);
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

AudioOutput::AudioOutput()
    : ring_(RING_SAMPLES), cushionMs_(CUSHION_MS), serverBufferMs_(SERVER_BUFFER_MS) {}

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
    std::span<const float> heard = timeShift_.pass(interleaved.first(whole));
    recording_.take(heard, CHANNELS);
    return ring_.write(heard) / CHANNELS;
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
void AudioOutput::streamUnderflowed(pa_stream*, void* self) {
    auto* output = static_cast<AudioOutput*>(self);
    output->underruns_.fetch_add(1, std::memory_order_relaxed);
    output->serverRanDry_ = true;
    output->setServerBuffer(
        std::min(output->serverBufferMs_ + GROWTH_STEP_MS, LARGEST_SERVER_BUFFER_MS));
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
    std::size_t cushion = framesFor(sampleRate_, cushionMs_) * CHANNELS;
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

    std::size_t cushion = framesFor(sampleRate_, cushionMs_) * CHANNELS;
    if (flushRequested_.exchange(false, std::memory_order_acquire)) {
        ring_.discard(ring_.size());
        playing_ = false;
    }
    if (serverRanDry_ && playing_) {
        keepCushionOnly();
    }
    serverRanDry_ = false;
    if (!playing_ && ring_.size() >= cushion) {
        playing_ = true;
        keepCushionOnly();
    }
    std::size_t taken = 0;
    if (playing_) {
        taken = ring_.read(out);
        std::size_t queued = ring_.size();
        if (taken < samples) {
            underruns_.fetch_add(1, std::memory_order_relaxed);
            playing_ = false;
            cushionMs_ = std::min(cushionMs_ + GROWTH_STEP_MS, LARGEST_CUSHION_MS);
        } else if (queued > cushion + framesFor(sampleRate_, EXCESS_MS) * CHANNELS) {
            keepCushionOnly();
        } else {
            // The level may wander between a third of the cushion and 30 ms above it.
            drift_->afterRead(queued / CHANNELS, taken / CHANNELS, cushion / CHANNELS / 3,
                              cushion / CHANNELS + framesFor(sampleRate_, DRIFT_ROOM_MS));
        }
    }
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(taken), out.end(), 0.0f);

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
    framesPlayed_.fetch_add(taken / CHANNELS, std::memory_order_relaxed);
    pa_stream_write(stream_, buffer, samples * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
}
