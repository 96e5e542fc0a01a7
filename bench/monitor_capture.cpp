/*
 * Records a sink's monitor through PulseAudio's blocking simple API and hands out the left channel
 * piece by piece. A failure at opening or reading is kept as text in error_, and nextLeft then
 * returns an empty span.
 */
#include "monitor_capture.h"

#include <pulse/error.h>

MonitorCapture::MonitorCapture(const std::string& sink, const std::string& client)
    : piece_(PIECE * 2), left_(PIECE) {
    pa_sample_spec format{PA_SAMPLE_FLOAT32LE, PulseServer::RATE, 2};
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    // Asks the server for fragments of one piece, the amount each read waits for.
    attributes.fragsize = static_cast<std::uint32_t>(piece_.size() * sizeof(float));
    int error = 0;
    std::string monitor = sink + ".monitor";
    capture_ = pa_simple_new(nullptr, client.c_str(), PA_STREAM_RECORD, monitor.c_str(),
                             client.c_str(), &format, nullptr, &attributes, &error);
    if (capture_ == nullptr) {
        error_ = std::string("no capture: ") + pa_strerror(error);
    }
}

MonitorCapture::~MonitorCapture() {
    if (capture_ != nullptr) {
        pa_simple_free(capture_);
    }
}

std::span<const float> MonitorCapture::nextLeft() {
    int error = 0;
    if (capture_ == nullptr ||
        pa_simple_read(capture_, piece_.data(), piece_.size() * sizeof(float), &error) < 0) {
        // Keeps the constructor's message when the capture never opened.
        if (error_.empty()) {
            error_ = std::string("capture failed: ") + pa_strerror(error);
        }
        return {};
    }
    for (std::size_t i = 0; i < left_.size(); ++i) {
        // Samples are interleaved: frame 3 has its left at index 6, its right at 7.
        left_[i] = piece_[2 * i];
    }
    return left_;
}
