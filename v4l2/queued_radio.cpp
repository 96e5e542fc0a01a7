#include "v4l2/queued_radio.h"

#include <mutex>
#include <utility>

#include "v4l2/v4l2_band_survey.h"
#include "v4l2/v4l2_radio.h"

// The radio, touched only on its thread, and what the thread has learnt of it for the window.
struct QueuedRadio::Device {
    explicit Device(std::unique_ptr<V4l2Radio> taken) : radio(std::move(taken)) {}

    std::unique_ptr<V4l2Radio> radio;
    std::uint64_t tuned = 0;  // the latest tune made; on the thread only

    std::mutex mutex;
    std::optional<Reading> reading;
    std::optional<Frequency> seekEnd;
    std::string problem;
    std::string name;
    std::string node;

    // On the thread.
    void measure() {
        Reading taken;
        taken.tune = tuned;
        taken.status = radio->readStatus();
        taken.signal = radio->signalStrength();
        taken.name = radio->stationName();
        taken.text = radio->radioText();
        taken.programmeType = radio->programmeType();
        std::lock_guard lock(mutex);
        reading = std::move(taken);
        learn();
    }

    // On the thread, with the mutex held.
    void learn() {
        std::string told = radio->takeProblem();
        if (!told.empty()) {
            problem += problem.empty() ? "" : "\n";
            problem += told;
        }
        name = radio->displayName();
        node = radio->deviceNode();
    }
};

QueuedRadio::QueuedRadio(std::unique_ptr<V4l2Radio> radio)
    : device_(std::make_shared<Device>(std::move(radio))) {
    waitFor([](V4l2Radio&) {});
}

// Muted and given back before the thread lets go of it.
QueuedRadio::~QueuedRadio() {
    close();
}

void QueuedRadio::waitFor(const std::function<void(V4l2Radio&)>& call) {
    thread_.run([this, &call] {
        call(*device_->radio);
        mutedHeld_ = device_->radio->mutedHeld();
        volumeHeld_ = device_->radio->volumeHeld();
        std::lock_guard lock(device_->mutex);
        device_->learn();
    });
    learnNames();
}

void QueuedRadio::learnNames() {
    std::lock_guard lock(device_->mutex);
    name_ = device_->name;
    node_ = device_->node;
}

std::string QueuedRadio::open() {
    std::string problem;
    waitFor([this, &problem](V4l2Radio& radio) {
        problem = radio.open();
        capabilities_ = radio.capabilities();
    });
    return problem;
}

void QueuedRadio::close() {
    waitFor([](V4l2Radio& radio) { radio.close(); });
    current_ = false;
    shown_ = {};
}

void QueuedRadio::tuneTo(Frequency frequency) {
    frequency_ = frequency;
    seeking_ = false;
    moveThen([frequency](V4l2Radio& radio) { radio.tuneTo(frequency); });
}

void QueuedRadio::moveThen(std::function<void(V4l2Radio&)> move) {
    std::uint64_t tune = ++tunes_;
    current_ = false;
    shown_ = {};
    thread_.post(
        [device = device_, tune, move = std::move(move)] {
            move(*device->radio);
            device->tuned = tune;
            device->measure();
        },
        DeviceThread::Kind::Tune);
}

std::uint8_t QueuedRadio::readStatus() {
    thread_.post([device = device_] { device->measure(); }, DeviceThread::Kind::Reading);
    {
        std::lock_guard lock(device_->mutex);
        current_ = device_->reading && device_->reading->tune == tunes_;
        shown_ = current_ ? *device_->reading : Reading{};
    }
    learnNames();
    return shown_.status;
}

void QueuedRadio::setVolume(std::uint8_t level) {
    waitFor([level](V4l2Radio& radio) { radio.setVolume(level); });
}

void QueuedRadio::setMuted(bool muted) {
    waitFor([muted](V4l2Radio& radio) { radio.setMuted(muted); });
}

void QueuedRadio::setDeemphasis(double seconds) {
    waitFor([seconds](V4l2Radio& radio) { radio.setDeemphasis(seconds); });
}

void QueuedRadio::setForcedMono(bool mono) {
    waitFor([mono](V4l2Radio& radio) { radio.setForcedMono(mono); });
}

std::string QueuedRadio::takeProblem() {
    std::lock_guard lock(device_->mutex);
    return std::exchange(device_->problem, {});
}

// Until it ends, no reading tells where the radio is.
void QueuedRadio::startSeek(bool upward, const Band& band, bool wrapAround) {
    seeking_ = true;
    ++tunes_;
    current_ = false;
    shown_ = {};
    thread_.post([device = device_, upward, band, wrapAround] {
        {
            std::lock_guard lock(device->mutex);
            device->seekEnd.reset();
        }
        device->radio->startSeek(upward, band, wrapAround);
    });
}

std::optional<Frequency> QueuedRadio::seekEnded() {
    if (!seeking_) {
        return Frequency{0};
    }
    std::optional<Frequency> end;
    {
        std::lock_guard lock(device_->mutex);
        end = std::exchange(device_->seekEnd, std::nullopt);
    }
    if (!end) {
        thread_.post(
            [device = device_] {
                std::optional<Frequency> ended = device->radio->seekEnded();
                std::lock_guard lock(device->mutex);
                device->seekEnd = ended;
                device->learn();
            },
            DeviceThread::Kind::SeekLook);
        return std::nullopt;
    }
    seeking_ = false;
    if (*end != 0) {
        frequency_ = *end;
    }
    moveThen([](V4l2Radio&) {});
    return end;
}

std::unique_ptr<BandSurvey> QueuedRadio::surveyBand(const Band& band) {
    return std::make_unique<V4l2BandSurvey>(*this, band, frequency_.value_or(band.lowest),
                                            capabilities_.hardwareSeek);
}
