#include "sound/audio_output.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstring>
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
constexpr pa_usec_t CONNECT_TIMEOUT_US = 3'000'000;
// Two seconds of stereo at 48 kHz: room for any producer burst.
constexpr std::size_t RING_SAMPLES = 2 * 48000 * AudioOutput::CHANNELS;

std::size_t framesFor(unsigned rate, unsigned ms) {
    return std::size_t{rate} * ms / 1000;
}

// What start() waits for, shared with the callbacks through the main loop's lock.
struct StartWait {
    pa_threaded_mainloop* mainloop = nullptr;
    bool timedOut = false;
    std::string defaultSink;
    unsigned rate = 0;
    bool answered = false;
};

void timeoutFired(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
    auto* wait = static_cast<StartWait*>(userdata);
    wait->timedOut = true;
    pa_threaded_mainloop_signal(wait->mainloop, 0);
}

void serverInfoArrived(pa_context*, const pa_server_info* info, void* userdata) {
    auto* wait = static_cast<StartWait*>(userdata);
    if (info != nullptr && info->default_sink_name != nullptr) {
        wait->defaultSink = info->default_sink_name;
    }
    wait->answered = true;
    pa_threaded_mainloop_signal(wait->mainloop, 0);
}

void sinkInfoArrived(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
    auto* wait = static_cast<StartWait*>(userdata);
    if (eol == 0 && info != nullptr) {
        wait->rate = info->sample_spec.rate;
        return;
    }
    wait->answered = true;
    pa_threaded_mainloop_signal(wait->mainloop, 0);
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
           ". kxtune plays to the desktop's default output through PulseAudio or PipeWire; start "
           "one of them (or check PULSE_SERVER) and open kxtune again.";
}

}  // namespace

AudioOutput::AudioOutput()
    : ring_(RING_SAMPLES), cushionMs_(CUSHION_MS), serverBufferMs_(SERVER_BUFFER_MS) {}

AudioOutput::~AudioOutput() {
    stop();
}

std::string AudioOutput::start(const std::string& streamName) {
    mainloop_ = pa_threaded_mainloop_new();
    if (mainloop_ == nullptr) {
        return noSound("the sound system could not be set up");
    }
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop_);
    context_ = pa_context_new(api, "kxtune");
    if (context_ == nullptr || pa_threaded_mainloop_start(mainloop_) < 0) {
        return noSound("the sound system could not be set up");
    }

    pa_threaded_mainloop_lock(mainloop_);
    StartWait wait;
    wait.mainloop = mainloop_;
    struct timeval deadline;
    pa_timeval_add(pa_gettimeofday(&deadline), CONNECT_TIMEOUT_US);
    pa_time_event* timeout = api->time_new(api, &deadline, timeoutFired, &wait);

    // Until start() returns, state changes wake it; afterwards they report problems.
    pa_context_set_state_callback(context_, contextStateChanged, this);
    std::string problem;
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        problem = pa_strerror(pa_context_errno(context_));
    }
    while (problem.empty() && !wait.timedOut) {
        pa_context_state_t state = pa_context_get_state(context_);
        if (state == PA_CONTEXT_READY) {
            break;
        }
        if (!PA_CONTEXT_IS_GOOD(state)) {
            problem = pa_strerror(pa_context_errno(context_));
            break;
        }
        pa_threaded_mainloop_wait(mainloop_);
    }

    // The default output's own rate; the server converts if the default changes later.
    if (problem.empty() && !wait.timedOut) {
        pa_operation_unref(pa_context_get_server_info(context_, serverInfoArrived, &wait));
        while (!wait.answered && !wait.timedOut) {
            pa_threaded_mainloop_wait(mainloop_);
        }
        if (!wait.defaultSink.empty()) {
            wait.answered = false;
            pa_operation_unref(pa_context_get_sink_info_by_name(context_, wait.defaultSink.c_str(),
                                                                sinkInfoArrived, &wait));
            while (!wait.answered && !wait.timedOut) {
                pa_threaded_mainloop_wait(mainloop_);
            }
        }
    }
    unsigned rate = wait.rate >= 8000 && wait.rate <= 384000 ? wait.rate : FALLBACK_RATE;

    if (problem.empty() && !wait.timedOut) {
        pa_sample_spec format{PA_SAMPLE_FLOAT32NE, rate, CHANNELS};
        stream_ = pa_stream_new(context_, streamName.c_str(), &format, nullptr);
        if (stream_ == nullptr) {
            problem = pa_strerror(pa_context_errno(context_));
        }
    }
    if (stream_ != nullptr) {
        pa_buffer_attr attributes = bufferAttributes(rate, serverBufferMs_);
        drift_.emplace(rate);
        pa_stream_set_state_callback(stream_, streamStateChanged, this);
        pa_stream_set_write_callback(stream_, streamWantsData, this);
        pa_stream_set_underflow_callback(stream_, streamUnderflowed, this);
        sampleRate_ = rate;
        auto flags = static_cast<pa_stream_flags_t>(
            PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
        if (pa_stream_connect_playback(stream_, nullptr, &attributes, flags, nullptr, nullptr) <
            0) {
            problem = pa_strerror(pa_context_errno(context_));
        }
        while (problem.empty() && !wait.timedOut) {
            pa_stream_state_t state = pa_stream_get_state(stream_);
            if (state == PA_STREAM_READY) {
                break;
            }
            if (!PA_STREAM_IS_GOOD(state)) {
                problem = pa_strerror(pa_context_errno(context_));
                break;
            }
            pa_threaded_mainloop_wait(mainloop_);
        }
    }
    api->time_free(timeout);
    if (problem.empty() && wait.timedOut) {
        problem = "the sound server did not answer";
    }
    if (problem.empty()) {
        running_ = true;
    } else {
        sampleRate_ = 0;
    }
    pa_threaded_mainloop_unlock(mainloop_);
    return problem.empty() ? std::string() : noSound(problem);
}

std::size_t AudioOutput::write(std::span<const float> interleaved) {
    if (sampleRate_ == 0) {
        return 0;
    }
    std::size_t whole = interleaved.size() - interleaved.size() % CHANNELS;
    return ring_.write(interleaved.first(whole)) / CHANNELS;
}

double AudioOutput::latencySeconds() const {
    double ring = sampleRate_ > 0 ? static_cast<double>(framesQueued()) / sampleRate_ : 0;
    if (mainloop_ == nullptr || stream_ == nullptr) {
        return ring;
    }
    pa_usec_t server = 0;
    int negative = 0;
    pa_threaded_mainloop_lock(mainloop_);
    if (pa_stream_get_latency(stream_, &server, &negative) < 0 || negative) {
        server = 0;
    }
    pa_threaded_mainloop_unlock(mainloop_);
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

void AudioOutput::contextStateChanged(pa_context* context, void* self) {
    auto* output = static_cast<AudioOutput*>(self);
    pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_FAILED) {
        output->reportProblem("the connection to the sound server was lost");
    }
    pa_threaded_mainloop_signal(output->mainloop_, 0);
}

void AudioOutput::streamStateChanged(pa_stream* stream, void* self) {
    auto* output = static_cast<AudioOutput*>(self);
    if (pa_stream_get_state(stream) == PA_STREAM_FAILED) {
        output->reportProblem("the sound server ended the stream");
    }
    pa_threaded_mainloop_signal(output->mainloop_, 0);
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

void AudioOutput::stop() {
    if (mainloop_ == nullptr) {
        return;
    }
    pa_threaded_mainloop_lock(mainloop_);
    if (stream_ != nullptr) {
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    if (context_ != nullptr) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    pa_threaded_mainloop_unlock(mainloop_);
    pa_threaded_mainloop_stop(mainloop_);
    pa_threaded_mainloop_free(mainloop_);
    mainloop_ = nullptr;
}
