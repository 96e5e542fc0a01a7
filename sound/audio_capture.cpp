/*
 * Finds the input of one ALSA card on the sound server and records it while both are there. A new
 * connection or a source event starts a listing, the listing picks the source, and the stream
 * opened on it passes its samples to deliver_. When the stream or the connection goes, dropStream
 * clears up and a later event or connection begins the search again. start only sets this going
 * and waits for the first outcome.
 */
#include "sound/audio_capture.h"

#include <pulse/pulseaudio.h>

namespace {

constexpr int CHANNELS = 2;
constexpr unsigned PIECE_MS = 10;
constexpr std::chrono::seconds START_TIMEOUT{3};

}  // namespace

// connection_ is declared first and so destroyed last; it is stopped here, while deliver_ and the
// other members its callbacks use still exist.
AudioCapture::~AudioCapture() {
    connection_.stop();
}

std::string AudioCapture::start(int card, unsigned rate, Deliver deliver) {
    // Card, rate and deliver_ are set before the connection starts, as its thread reads them. The
    // card is kept as text to match the server's property.
    card_ = std::to_string(card);
    rate_ = rate;
    deliver_ = std::move(deliver);
    std::string missing = "The radio's sound card (ALSA card " + card_ +
                          ") is not among the sound server's inputs, so its sound cannot be "
                          "played yet; kxtune plays it as soon as it is there.";
    if (!connection_.start()) {
        return missing;
    }
    ServerConnection::Lock lock(connection_);
    // Until the first look at the server's inputs shows the card or not; no server, no wait.
    lock.waitUntil(
        [this] {
            // While a stream is opening, stream_ is set but recording_ is not, so the wait goes
            // on.
            return recording_ || (listedOnce_ && !stream_) || connection_.failedAttempts() > 0;
        },
        START_TIMEOUT);
    return recording_ ? std::string() : missing;
}

// Under the connection's lock from here on, on its thread.

void AudioCapture::connected(pa_context* context) {
    context_ = context;
    pa_context_set_subscribe_callback(
        context,
        [](pa_context* c, pa_subscription_event_type_t event, std::uint32_t index, void* self) {
            sourceChanged(c, static_cast<int>(event), index, self);
        },
        this);
    // Subscribed before the first listing, so that a card arriving in between still raises an
    // event.
    pa_operation_unref(
        pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SOURCE, nullptr, nullptr));
    lookForCard();
}

void AudioCapture::lost() {
    dropStream();
    context_ = nullptr;
    // A listing cut off by the loss must not count as running, or lookForCard would start no
    // other.
    listing_ = false;
    listAgain_ = false;
}

// A source came or changed: it may be the card, back again.
void AudioCapture::sourceChanged(pa_context* context, int event, std::uint32_t, void* self) {
    auto* capture = static_cast<AudioCapture*>(self);
    int type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    // A removal needs no listing: the stream's own state tells when the card has gone.
    if (context == capture->context_ && type != PA_SUBSCRIPTION_EVENT_REMOVE) {
        capture->lookForCard();
    }
}

void AudioCapture::lookForCard() {
    if (stream_ != nullptr) {
        return;
    }
    // One listing at a time, as they share found_. A source that comes meanwhile may be missing
    // from the running one, so another follows if that finds no card.
    if (listing_) {
        listAgain_ = true;
        return;
    }
    listing_ = true;
    found_.reset();
    pa_operation_unref(pa_context_get_source_info_list(context_, sourceListed, this));
}

void AudioCapture::sourceListed(pa_context* context, const pa_source_info* info, int eol,
                                void* self) {
    auto* capture = static_cast<AudioCapture*>(self);
    if (context != capture->context_) {
        return;
    }
    if (eol == 0 && info != nullptr) {
        // Never a monitor: that could be kxtune's own output.
        const char* card = pa_proplist_gets(info->proplist, "alsa.card");
        if (!capture->found_ && info->monitor_of_sink == PA_INVALID_INDEX && card != nullptr &&
            capture->card_ == card) {
            // Copied, because info lasts only for this callback; the first match is kept.
            capture->found_ = info->name;
        }
        return;
    }
    // A nonzero eol means the end of the list or an error; both finish the listing.
    capture->listing_ = false;
    capture->listedOnce_ = true;
    if (capture->found_ && capture->stream_ == nullptr) {
        capture->record(*capture->found_);
    } else if (capture->listAgain_) {
        capture->listAgain_ = false;
        capture->lookForCard();
    }
    capture->connection_.wake();
}

void AudioCapture::record(const std::string& source) {
    pa_sample_spec format{PA_SAMPLE_FLOAT32NE, rate_, CHANNELS};
    stream_ = pa_stream_new(context_, "USB radio sound", &format, nullptr);
    if (stream_ == nullptr) {
        return;
    }
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    // At 48000 frames per second: 480 frames of two 4-byte floats, 3840 bytes.
    attributes.fragsize = rate_ * PIECE_MS / 1000 * CHANNELS * sizeof(float);
    pa_stream_set_state_callback(stream_, streamStateChanged, this);
    pa_stream_set_read_callback(stream_, streamReadable, this);
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_record(stream_, source.c_str(), &attributes, flags) < 0) {
        dropStream();
    }
}

void AudioCapture::dropStream() {
    recording_ = false;
    if (stream_ != nullptr) {
        // The callbacks go first, or the disconnect's change of state could call dropStream again
        // from within.
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
}

void AudioCapture::streamStateChanged(pa_stream* stream, void* self) {
    auto* capture = static_cast<AudioCapture*>(self);
    pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY) {
        capture->recording_ = true;
        capture->connection_.streamsWork();
    } else if (!PA_STREAM_IS_GOOD(state)) {
        // The card went, and the stream with it; it is recorded again when it comes back.
        capture->dropStream();
    }
    capture->connection_.wake();
}

void AudioCapture::streamReadable(pa_stream* stream, std::size_t, void* self) {
    auto* capture = static_cast<AudioCapture*>(self);
    const void* data = nullptr;
    std::size_t bytes = 0;
    // Zero bytes mean an empty buffer, which must not be dropped; a hole has a length but no data,
    // and must be.
    while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0 &&
           bytes > 0) {
        // A hole (no data) is skipped; the output bridges it.
        if (data != nullptr) {
            // Rounded down to whole frames: 28 bytes are 7 floats, of which 6 are delivered as 3
            // frames.
            std::size_t samples = bytes / sizeof(float) / CHANNELS * CHANNELS;
            capture->deliver_(std::span(static_cast<const float*>(data), samples));
            capture->frames_.fetch_add(samples / CHANNELS, std::memory_order_relaxed);
        }
        pa_stream_drop(stream);
    }
}
