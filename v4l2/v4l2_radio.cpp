/*
 * Tunes the radio and polls it. readStatus() drives the rest: it has present() take the device
 * again if need be, asks the tuner for its signal, drains waiting RDS and then clears up after an
 * abandoned seek. tuneTo() and seekEnded() both keep frequency_, where a returning device is tuned
 * to, and both mark RDS still queued as stale for the next read. Errors that gone() recognises
 * lead to failed(), which closes the device.
 */
#include "v4l2/v4l2_radio.h"

#include <linux/videodev2.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "v4l2/gone_device.h"
#include "v4l2/hardware_seek.h"
#include "v4l2/ioctl_request.h"
#include "v4l2/rds_reader.h"
#include "v4l2/v4l2_band_survey.h"

// Tuning, reading the status and RDS, and the device's own seek.

namespace {

constexpr std::uint8_t NOTHING_HEARD = STATUS_MONO | STATUS_NO_SIGNAL;
constexpr std::size_t RDS_BLOCKS_PER_READ = 64;

// Frequencies count steps of 10 kHz, so 9870 reads 98.70 MHz.
std::string megahertz(Frequency frequency) {
    char text[32];
    std::snprintf(text, sizeof text, "%u.%02u MHz", frequency / 100, frequency % 100);
    return text;
}

}  // namespace

void V4l2Radio::tuneTo(Frequency frequency) {
    // Kept before any check, so that take() can tune a device that is away now and comes back
    // later.
    frequency_ = frequency;
    // Left in seek_, the running seek would have seekEnded() report its stop over the frequency
    // asked for here.
    if (seek_) {
        abandonedSeek_ = std::move(seek_);
    }
    if (rds_) {
        rds_->reset();
        dropStaleRds_ = true;
    }
    std::uint64_t units = tunerUnitsFor(frequency, unit_);
    // Compared in 64 bits, before the narrowing to the ioctl's 32. Until a device has been taken
    // both limits are 0; take() tunes again once it knows them.
    outOfRange_ = units < rangeLow_ || units > rangeHigh_;
    if (fd_ < 0 || outOfRange_) {
        return;
    }
    v4l2_frequency tuning{};
    tuning.tuner = 0;
    tuning.type = V4L2_TUNER_RADIO;
    tuning.frequency = static_cast<std::uint32_t>(units);
    if (request(fd_, VIDIOC_S_FREQUENCY, &tuning) < 0) {
        int error = errno;
        if (gone(error)) {
            failed();
            return;
        }
        // The tuner stays where it was; say nothing is heard so a scan goes on.
        outOfRange_ = true;
        if (!std::exchange(refusalTold_, true)) {
            tell(name_ + " refused to tune to " + megahertz(frequency) + " (" +
                 std::strerror(error) + "). Frequencies it refuses show no signal.");
        }
    }
}

std::uint8_t V4l2Radio::readStatus() {
    if (!presence_ || !present()) {
        return NOTHING_HEARD;
    }
    v4l2_tuner tuner{};
    tuner.index = 0;
    if (request(fd_, VIDIOC_G_TUNER, &tuner) < 0) {
        if (gone(errno)) {
            failed();
        }
        return NOTHING_HEARD;
    }
    // Told only once the tuner has answered, not as soon as the node opens.
    if (std::exchange(awayTold_, false)) {
        tell(name_ + " is back at " + path_ + ".");
    }
    // Rounded to the nearest percent: 0x4000 gives (1638400 + 32767) / 65535 = 25.
    signalPercent_ = static_cast<int>((tuner.signal * 100u + 0x7fffu) / 0xffffu);
    std::uint8_t status = 0;
    if (tuner.signal < SIGNAL_THRESHOLD) {
        status |= STATUS_NO_SIGNAL;
    }
    if (!(tuner.rxsubchans & V4L2_TUNER_SUB_STEREO)) {
        status |= STATUS_MONO;
    }
    readRds();
    // May tune again and so change outOfRange_, which is therefore looked at last.
    finishAbandonedSeek();
    // The tuner still sits where it was before a frequency it could not take.
    return outOfRange_ ? NOTHING_HEARD : status;
}

void V4l2Radio::readRds() {
    if (!rds_ || fd_ < 0) {
        return;
    }
    std::uint8_t blocks[RDS_BLOCKS_PER_READ * sizeof(v4l2_rds_data)];
    // take() opens the node with O_NONBLOCK, so with nothing waiting this fails at once, and
    // dropStaleRds_ stays set for the first read that succeeds.
    ssize_t length = ::read(fd_, blocks, sizeof blocks);
    if (length < 0) {
        if (gone(errno)) {
            failed();
        }
        return;
    }
    // What the driver held at a retune may still belong to the station before.
    if (std::exchange(dropStaleRds_, false)) {
        return;
    }
    if (!rds_->add({blocks, static_cast<std::size_t>(length)}) &&
        !std::exchange(garbledRdsTold_, true)) {
        tell("The RDS data from " + name_ +
             " is garbled; what cannot be read of it is left out of the station name and text.");
    }
}

std::string_view V4l2Radio::stationName() const {
    return rds_ ? std::string_view(rds_->stationName()) : std::string_view();
}

int V4l2Radio::programmeType() const {
    return rds_ ? rds_->programmeType() : -1;
}

std::string_view V4l2Radio::radioText() const {
    return rds_ ? std::string_view(rds_->radioText()) : std::string_view();
}

void V4l2Radio::startSeek(bool upward, const Band& band, bool wrapAround) {
    if (fd_ < 0 || !hardwareSeek_) {
        return;
    }
    seekBand_ = band;
    seek_ = std::make_unique<HardwareSeek>(path_, upward, wrapAround, band.spacing * 10'000u);
}

// Gives nothing while the seek runs, 0 when there is none or it failed, else the channel it
// reached.
std::optional<Frequency> V4l2Radio::seekEnded() {
    if (!seek_) {
        return Frequency{0};
    }
    std::optional<HardwareSeek::Outcome> outcome = seek_->outcome();
    if (!outcome) {
        return std::nullopt;
    }
    seek_.reset();
    if (outcome->error != 0) {
        if (gone(outcome->error)) {
            failed();
        } else if (outcome->error != ENODATA && !std::exchange(seekRefusalTold_, true)) {
            tell(name_ + " could not search for a station (" + std::strerror(outcome->error) +
                 ").");
        }
        return Frequency{0};
    }
    // The channel nearest to where the tuner stopped.
    std::uint64_t tenKilohertz = (hertzForTunerUnits(outcome->units, unit_) + 5'000) / 10'000;
    Frequency spacing = seekBand_.spacing;
    // A stop below the band counts as its lowest channel; the unsigned subtraction would wrap.
    Frequency below = seekBand_.lowest > tenKilohertz
                          ? 0
                          : static_cast<Frequency>(tenKilohertz - seekBand_.lowest);
    // With a lowest of 8750 and a spacing of 10, a stop at 10133 gives 8750 + (1383 + 5) / 10 * 10
    // = 10130.
    Frequency channel = seekBand_.lowest + (below + spacing / 2) / spacing * spacing;
    frequency_ = channel;
    outOfRange_ = false;
    if (rds_) {
        rds_->reset();
        dropStaleRds_ = true;
    }
    return channel;
}

// A seek left behind by a tune has moved the tuner when it ends: back to the tuned frequency.
void V4l2Radio::finishAbandonedSeek() {
    if (abandonedSeek_ && abandonedSeek_->outcome()) {
        // Emptied first, because tuneTo() may put a running seek_ here.
        abandonedSeek_.reset();
        if (frequency_) {
            tuneTo(*frequency_);
        }
    }
}

std::unique_ptr<BandSurvey> V4l2Radio::surveyBand(const Band& band) {
    return std::make_unique<V4l2BandSurvey>(*this, band, frequency_.value_or(band.lowest),
                                            hardwareSeek_);
}
