#include "sound/audio_capture.h"

#include <pulse/pulseaudio.h>
#include <pulse/simple.h>

#include <optional>
#include <vector>

namespace {

constexpr int CHANNELS = 2;
constexpr unsigned PIECE_MS = 10;
constexpr int LOOKUP_ITERATIONS = 2000;  // each waits for the server at most 1 ms

struct Lookup {
    std::string card;
    std::optional<std::string> source;
    bool done = false;
};

void sourceListed(pa_context*, const pa_source_info* info, int eol, void* userdata) {
    auto* lookup = static_cast<Lookup*>(userdata);
    if (eol != 0 || info == nullptr) {
        lookup->done = true;
        return;
    }
    const char* card = pa_proplist_gets(info->proplist, "alsa.card");
    if (!lookup->source && info->monitor_of_sink == PA_INVALID_INDEX && card != nullptr &&
        lookup->card == card) {
        lookup->source = info->name;
    }
}

// The name of the server's capture source of ALSA card `card`, if it has one.
std::optional<std::string> sourceOfCard(int card) {
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "kxtune");
    Lookup lookup{std::to_string(card), std::nullopt, false};
    bool listing = false;
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        for (int i = 0; i < LOOKUP_ITERATIONS && !lookup.done; ++i) {
            pa_context_state_t state = pa_context_get_state(context);
            if (!PA_CONTEXT_IS_GOOD(state)) {
                break;
            }
            if (state == PA_CONTEXT_READY && !listing) {
                pa_operation_unref(pa_context_get_source_info_list(context, sourceListed, &lookup));
                listing = true;
            }
            pa_mainloop_prepare(loop, 1000);
            pa_mainloop_poll(loop);
            pa_mainloop_dispatch(loop);
        }
        pa_context_disconnect(context);
    }
    pa_context_unref(context);
    pa_mainloop_free(loop);
    return lookup.source;
}

}  // namespace

AudioCapture::~AudioCapture() {
    stopping_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    if (stream_ != nullptr) {
        pa_simple_free(stream_);
    }
}

std::string AudioCapture::start(int card, unsigned rate, Deliver deliver) {
    std::optional<std::string> source = sourceOfCard(card);
    if (!source) {
        return "The radio's sound card (ALSA card " + std::to_string(card) +
               ") is not among the sound server's inputs, so its sound cannot be played.";
    }
    pa_sample_spec format{PA_SAMPLE_FLOAT32NE, rate, CHANNELS};
    std::uint32_t pieceBytes = rate * PIECE_MS / 1000 * CHANNELS * sizeof(float);
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.fragsize = pieceBytes;
    int error = 0;
    stream_ = pa_simple_new(nullptr, "kxtune", PA_STREAM_RECORD, source->c_str(), "USB radio sound",
                            &format, nullptr, &attributes, &error);
    if (stream_ == nullptr) {
        return "The radio's sound cannot be recorded: " + std::string(pa_strerror(error)) + ".";
    }
    deliver_ = std::move(deliver);
    thread_ = std::thread([this, pieceBytes] { record(pieceBytes / sizeof(float)); });
    return {};
}

void AudioCapture::record(std::size_t samplesPerPiece) {
    std::vector<float> piece(samplesPerPiece);
    int error = 0;
    while (!stopping_) {
        if (pa_simple_read(stream_, piece.data(), piece.size() * sizeof(float), &error) < 0) {
            return;  // the server went away; the output says so
        }
        frames_.fetch_add(piece.size() / CHANNELS, std::memory_order_relaxed);
        deliver_(piece);
    }
}
