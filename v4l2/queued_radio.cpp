/*
 * Keeps a slow radio off the window's thread: device work is posted to one DeviceThread, and what
 * it learns comes back through Device under a mutex. Getters answer at once from the latest copy.
 * Tunes and control writes are numbered when asked for, and the thread records the number it has
 * carried out; comparing the two tells whether a result belongs to the latest request. Posted work
 * shares ownership of Device, so it can finish after the QueuedRadio is gone.
 */
#include "v4l2/queued_radio.h"

#include <mutex>
#include <utility>

#include "v4l2/radio_closes.h"
#include "v4l2/v4l2_band_survey.h"
#include "v4l2/v4l2_radio.h"

// The radio, touched only on its thread, and what the thread has learnt of it for the window.
struct QueuedRadio::Device {
    // Members are initialised in the order they are declared, and name, node and capabilities read
    // from radio and node, so radio must stay declared first and node before capabilities.
    explicit Device(std::unique_ptr<V4l2Radio> taken)
        : radio(std::move(taken)),
          name(radio->displayName()),
          node(radio->deviceNode()),
          capabilities(V4l2Radio::capabilitiesBeforeOpen(node)) {}

    std::unique_ptr<V4l2Radio> radio;
    std::uint64_t tuned = 0;  // the latest tune made; on the thread only

    mutable std::mutex mutex;
    std::optional<Reading> reading;
    std::optional<Frequency> seekEnd;
    std::string problem;
    std::string name;
    std::string node;
    ReceiverCapabilities capabilities;
    bool opening = false;
    std::optional<std::uint8_t> volume;
    std::optional<bool> muted;
    std::map<DeviceThread::Kind, std::uint64_t> answered;  // writes of each control so far

    // On the thread.
    void measure() {
        // The device is read before the mutex is taken, so the window's getters do not wait for
        // these reads.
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
        tell(radio->takeProblem());
        name = radio->displayName();
        node = radio->deviceNode();
        volume = radio->volumeHeld();
        muted = radio->mutedHeld();
    }

    // With the mutex held.
    void tell(const std::string& told) {
        if (!told.empty()) {
            // Problems not yet taken are joined line by line, so a second one does not hide the
            // first.
            problem += problem.empty() ? "" : "\n";
            problem += told;
        }
    }
};

QueuedRadio::QueuedRadio(std::unique_ptr<V4l2Radio> radio)
    : device_(std::make_shared<Device>(std::move(radio))) {}

// Muted and given back before the thread lets go of it.
QueuedRadio::~QueuedRadio() {
    close();
}

// Returns before the device is open, always with an empty text. A failure comes later through
// takeProblem(), once opening() has turned false.
std::string QueuedRadio::open() {
    {
        std::lock_guard lock(device_->mutex);
        device_->opening = true;
    }
    open_ = true;
    // Read here and not on the thread: a close() of this radio made in the meantime could
    // otherwise be counted too, and it cannot end while this work, queued ahead of it, waits.
    std::uint64_t earlierCloses = RadioCloses::process().latest();
    thread_.post([device = device_, earlierCloses] {
        // The mute of an earlier close of the node must not land on this open.
        RadioCloses::process().awaitEarlier(device->radio->deviceNode(), earlierCloses);
        std::string problem = device->radio->open();
        ReceiverCapabilities capabilities = device->radio->capabilities();
        std::lock_guard lock(device->mutex);
        device->capabilities = std::move(capabilities);
        device->opening = false;
        device->tell(problem);
        device->learn();
    });
    return {};
}

// The device may be in the middle of a long tune: the close is left to its thread, and known to
// the process until done.
void QueuedRadio::close() {
    // Makes a second close do nothing, which the destructor relies on after an explicit close().
    if (!std::exchange(open_, false)) {
        return;
    }
    // Registered before the work is posted, so that an open made right after this call already
    // finds the close in the count.
    std::uint64_t close = RadioCloses::process().begin(deviceNode());
    thread_.post([device = device_, close] {
        device->radio->close();
        {
            std::lock_guard lock(device->mutex);
            device->learn();
        }
        RadioCloses::process().end(close);
    });
    current_ = false;
    shown_ = {};
}

bool QueuedRadio::opening() const {
    std::lock_guard lock(device_->mutex);
    return device_->opening;
}

ReceiverCapabilities QueuedRadio::capabilities() const {
    std::lock_guard lock(device_->mutex);
    return device_->capabilities;
}

// Asked at every tick: the flag alone.
bool QueuedRadio::canMute() const {
    std::lock_guard lock(device_->mutex);
    return device_->capabilities.mute;
}

std::string QueuedRadio::displayName() const {
    std::lock_guard lock(device_->mutex);
    return device_->name;
}

std::string QueuedRadio::deviceNode() const {
    std::lock_guard lock(device_->mutex);
    return device_->node;
}

void QueuedRadio::tuneTo(Frequency frequency) {
    frequency_ = frequency;
    seeking_ = false;
    moveThen([frequency](V4l2Radio& radio) { radio.tuneTo(frequency); });
}

// Every change of frequency passes through here to get a number. If tune 4 is still running when 5
// and then 6 are asked for, 6 replaces the waiting 5 and `tuned` goes from 4 to 6; a reading
// stamped 4 no longer matches `tunes_` and is not shown as current.
void QueuedRadio::moveThen(std::function<void(V4l2Radio&)> move) {
    std::uint64_t tune = ++tunes_;
    current_ = false;
    shown_ = {};
    thread_.post(
        [device = device_, tune, move = std::move(move)] {
            move(*device->radio);
            // Set after the move and before the measuring, which stamps the reading with it.
            device->tuned = tune;
            device->measure();
        },
        DeviceThread::Kind::Tune);
}

// Asks for a fresh reading but answers from the last one finished, so the result usually lags by a
// call. A reading from before the latest tune is replaced by an empty one, and current_ is false.
std::uint8_t QueuedRadio::readStatus() {
    thread_.post([device = device_] { device->measure(); }, DeviceThread::Kind::Reading);
    std::lock_guard lock(device_->mutex);
    current_ = device_->reading && device_->reading->tune == tunes_;
    shown_ = current_ ? *device_->reading : Reading{};
    return shown_.status;
}

// Numbers the write so that answered() can tell when the latest of its kind is done. Of three
// quick volume changes the second may be replaced while waiting; the answered number then goes
// from 1 to 3.
void QueuedRadio::write(DeviceThread::Kind kind, std::function<void(V4l2Radio&)> call) {
    std::uint64_t write = ++writes_[kind];
    thread_.post(
        [device = device_, kind, write, call = std::move(call)] {
            call(*device->radio);
            std::lock_guard lock(device->mutex);
            device->answered[kind] = write;
            device->learn();
        },
        kind);
}

// The caller holds the mutex. A control never written compares 0 with 0 and counts as answered, so
// the device's own value is used.
bool QueuedRadio::answered(DeviceThread::Kind kind) const {
    auto asked = writes_.find(kind);
    auto done = device_->answered.find(kind);
    return (asked == writes_.end() ? 0 : asked->second) ==
           (done == device_->answered.end() ? 0 : done->second);
}

void QueuedRadio::setVolume(std::uint8_t level) {
    volumeAsked_ = level;
    write(DeviceThread::Kind::Volume, [level](V4l2Radio& radio) { radio.setVolume(level); });
}

std::optional<std::uint8_t> QueuedRadio::volumeHeld() const {
    std::lock_guard lock(device_->mutex);
    // Until the latest write is done, the device's value may come from an earlier one, so the
    // level asked for is returned.
    return answered(DeviceThread::Kind::Volume) ? device_->volume : volumeAsked_;
}

void QueuedRadio::setMuted(bool muted) {
    mutedAsked_ = muted;
    write(DeviceThread::Kind::Mute, [muted](V4l2Radio& radio) { radio.setMuted(muted); });
}

std::optional<bool> QueuedRadio::mutedHeld() const {
    std::lock_guard lock(device_->mutex);
    return answered(DeviceThread::Kind::Mute) ? device_->muted : mutedAsked_;
}

void QueuedRadio::setDeemphasis(double seconds) {
    write(DeviceThread::Kind::Deemphasis,
          [seconds](V4l2Radio& radio) { radio.setDeemphasis(seconds); });
}

void QueuedRadio::setForcedMono(bool mono) {
    write(DeviceThread::Kind::AudioMode, [mono](V4l2Radio& radio) { radio.setForcedMono(mono); });
}

std::string QueuedRadio::takeProblem() {
    std::lock_guard lock(device_->mutex);
    return std::exchange(device_->problem, {});
}

// Until it ends, no reading tells where the radio is.
void QueuedRadio::startSeek(bool upward, const Band& band, bool wrapAround) {
    seeking_ = true;
    // Counted without any work recording the number, so readings taken during the seek stay out of
    // date.
    ++tunes_;
    current_ = false;
    shown_ = {};
    thread_.post([device = device_, upward, band, wrapAround] {
        {
            std::lock_guard lock(device->mutex);
            // Cleared on the thread, after any look queued earlier, whose result would otherwise
            // end this seek at once.
            device->seekEnd.reset();
        }
        device->radio->startSeek(upward, band, wrapAround);
    });
}

// Meant to be polled: a call that finds no result posts a look at the device and returns nothing,
// and a later call collects the answer. Zero means no seek is under way, or that the seek ended
// without a frequency.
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
    // Without a frequency found, the last known one is kept.
    if (*end != 0) {
        frequency_ = *end;
    }
    // Moves nothing, but gives the place where the seek stopped a tune number of its own and
    // measures there, so that readings become current again.
    moveThen([](V4l2Radio&) {});
    return end;
}

std::unique_ptr<BandSurvey> QueuedRadio::surveyBand(const Band& band) {
    // Before the first tune there is no frequency to pass, so the lowest of the band stands in.
    return std::make_unique<V4l2BandSurvey>(*this, band, frequency_.value_or(band.lowest),
                                            capabilities().hardwareSeek);
}
