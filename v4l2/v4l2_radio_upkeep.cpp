/*
 * Opens the radio, learns its ranges and controls, and keeps it through unplugging. take() is
 * where fd_ gets set, both for open() and for present(), which each status read calls. A device
 * lost at any ioctl goes through failed(), which closes it and starts the backoff; watchPresence()
 * adds what udev reports, and notTaken() decides whether a failed try is worth repeating. The
 * listener's frequency, volume, de-emphasis and mono outlive the descriptor, and take() writes
 * them to the device again. Messages gather in problem_ until takeProblem() fetches them.
 */
#include "v4l2/v4l2_radio.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "sound/usb_sound_card.h"
#include "v4l2/gone_device.h"
#include "v4l2/hardware_seek.h"
#include "v4l2/ioctl_request.h"
#include "v4l2/node_capabilities.h"
#include "v4l2/radio_group.h"
#include "v4l2/radio_presence.h"
#include "v4l2/rds_reader.h"

// Taking the device, learning what it can do, following it as it goes and comes back, and
// writing its controls.

namespace {

// Volume levels run from 0 to this; setVolume() spreads them over the device's own range.
constexpr int HIGHEST_LEVEL = 3;

// Errors of a node that may open in a moment: the group not yet given, another program
// holding it, a node not yet removed or not yet made.
bool passing(int error) {
    return gone(error) || error == EACCES || error == EPERM || error == EBUSY;
}

// Failed tries of a re-open before a lasting refusal is told: about 3.5 s.
constexpr int TRIES_BEFORE_TELLING = 4;

// The kernel's character-device major of every V4L2 node (video, radio, vbi, sdr).
constexpr unsigned V4L2_MAJOR = 81;

bool isV4l2Device(const struct stat& node) {
    return S_ISCHR(node.st_mode) && major(node.st_rdev) == V4L2_MAJOR;
}

std::string notAV4l2Device(const std::string& path) {
    return path + " is not a V4L2 device. KXTUNE_CARD=v4l2:/dev/radioN names a radio device; " +
           "ls /dev/radio* lists them.";
}

// Who may open the node, in words a user can act on.
std::string permissionAdvice(const std::string& path) {
    std::string group = radioNodeGroup();
    return "kxtune may not open the radio " + path + ". Radios belong to the group \"" + group +
           "\". Add yourself to that group with\n\n    sudo usermod -aG " + group +
           " $USER\n\nthen log out and in again.";
}

// The texts for a missing and a busy radio promise that it will be taken later. notTaken() keeps
// that promise, because passing() covers the same errors; change the two together.
std::string openProblem(const std::string& path, int error) {
    if (error == EACCES || error == EPERM) {
        return permissionAdvice(path);
    }
    if (gone(error)) {
        return "There is no radio at " + path + ". kxtune takes it as soon as it is plugged in.";
    }
    if (error == EBUSY) {
        return "The radio " + path +
               " is in use by another program. kxtune takes it once it is free.";
    }
    return "kxtune could not open the radio " + path + ": " + std::strerror(error) + ".";
}

// What every V4L2 tuner does.
ReceiverCapabilities tunerCapabilities() {
    ReceiverCapabilities capabilities;
    capabilities.signalMeasured = true;  // every V4L2 tuner reports its signal
    capabilities.settling = SIGNAL_SETTLING;
    capabilities.signalSettles = true;
    return capabilities;
}

}  // namespace

// path_ is declared before name_ in the class and so is set first. The name must fall back on the
// member, as the parameter has been moved from by then.
V4l2Radio::V4l2Radio(std::string path, std::string name)
    : path_(std::move(path)), name_(name.empty() ? path_ : std::move(name)) {}

V4l2Radio::~V4l2Radio() {
    close();
}

std::string V4l2Radio::open() {
    // Needed before take(), which calls learn() on it.
    presence_ = std::make_unique<RadioPresence>(path_);
    // With this false notTaken() tells nothing, so the problem reaches the caller once, as the
    // return value.
    awayTold_ = false;
    backoff_.stop();
    std::string problem = take();
    // fd_ decides, not the text: a device that vanishes while take() writes its controls has been
    // closed by failed(), yet take() returns an empty string.
    if (fd_ < 0) {
        notTaken(problem);
    }
    return problem;
}

std::string V4l2Radio::take() {
    // A named path may be anything; opening some files or devices already does something, so
    // it is looked at first.
    struct stat before {};
    // A path that cannot be looked at goes on to ::open(), whose errno then names the reason.
    if (::stat(path_.c_str(), &before) == 0 && !isV4l2Device(before)) {
        openError_ = 0;
        return notAV4l2Device(path_);
    }
    presence_->learn();
    // O_NONBLOCK is what lets readRds() read on every status poll without stalling it.
    int fd = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        openError_ = errno;
        return openProblem(path_, openError_);
    }
    std::optional<NodeCapabilities> node = queryNodeCapabilities(fd);
    v4l2_tuner tuner{};
    if (!node || !node->receivesRadio() || request(fd, VIDIOC_G_TUNER, &tuner) < 0) {
        // Read before ::close(), which may change errno. A device that went away midway keeps its
        // error and is tried again; 0 stands for a node that is no radio.
        openError_ = gone(errno) ? errno : 0;
        ::close(fd);
        return openError_ ? openProblem(path_, openError_)
                          : path_ + " is not a radio receiver: it has no radio tuner. " +
                                "KXTUNE_CARD=v4l2:/dev/radioN names a radio device; " +
                                "ls /dev/radio* lists them.";
    }
    // From here on the device counts as open: the steps below send their requests through fd_, and
    // any of them may lose it again through failed().
    fd_ = fd;
    openError_ = 0;
    name_ = node->card.empty() ? path_ : node->card;
    // Must come before fmRanges() and tuneTo(), which convert with it.
    unit_ = tunerUnitFor(tuner.capability);
    rangeLow_ = tuner.rangelow;
    rangeHigh_ = tuner.rangehigh;
    ranges_ = fmRanges(fd, tuner);
    hardwareSeek_ = node->hardwareSeek();
    stereoTuner_ = tuner.capability & V4L2_TUNER_CAP_STEREO;
    queryControls();
    soundCard_ = usbSoundCardOf(path_).has_value();
    // close() leaves the radio muted, so taking it unmutes it. muted_ ends up true only when the
    // device refuses.
    if (hasMute_) {
        muted_ = !setControl(V4L2_CID_AUDIO_MUTE, 0, "refused to unmute", "it stays muted");
    }
    if (node->rds()) {
        if (!rds_) {
            rds_ = std::make_unique<RdsReader>();
        }
        rds_->reset();
    } else {
        rds_.reset();
    }
    applyListening();
    // fd_ is looked at again because a control written just before may have found the device gone.
    if (level_ && fd_ >= 0) {
        setVolume(*level_);
    }
    if (frequency_) {
        tuneTo(*frequency_);
    }
    return {};
}

// The FM bands the tuner lists (an Si470x lists three), else the tuner's whole range.
std::vector<TuningRange> V4l2Radio::fmRanges(int fd, const v4l2_tuner& tuner) const {
    std::vector<TuningRange> ranges;
    std::uint32_t index = 0;
    for (;; ++index) {
        v4l2_frequency_band band{};
        band.type = V4L2_TUNER_RADIO;
        band.index = index;
        if (request(fd, VIDIOC_ENUM_FREQ_BANDS, &band) < 0) {
            break;
        }
        if (band.modulation & V4L2_BAND_MODULATION_FM) {
            ranges.push_back(rangeOf(band.rangelow, band.rangehigh));
        }
    }
    // The index counts the bands listed, not the FM ones among them. A tuner that lists bands but
    // no FM gets no range, rather than its whole span.
    if (index == 0) {
        ranges.push_back(rangeOf(tuner.rangelow, tuner.rangehigh));
    }
    return ranges;
}

// Whole 10 kHz units inside the tuner's range.
TuningRange V4l2Radio::rangeOf(std::uint32_t low, std::uint32_t high) const {
    constexpr std::uint64_t HERTZ_PER_UNIT = 10'000;
    // The lower end rounds up and the upper end down, so neither leaves the tuner's range. In
    // units of 62.5 kHz, 1401 is 87,562,500 Hz: 8757 as a lower end, 8756 as an upper one.
    std::uint64_t lowest = (hertzForTunerUnits(low, unit_) + HERTZ_PER_UNIT - 1) / HERTZ_PER_UNIT;
    std::uint64_t highest = hertzForTunerUnits(high, unit_) / HERTZ_PER_UNIT;
    return {static_cast<Frequency>(lowest), static_cast<Frequency>(highest)};
}

ReceiverCapabilities V4l2Radio::capabilitiesBeforeOpen(const std::string& path) {
    ReceiverCapabilities capabilities = tunerCapabilities();
    capabilities.ranges = {{LOWEST_FM_FREQUENCY, CARD_BAND.highestFine}};
    capabilities.mute = true;
    capabilities.soundPlayed = usbSoundCardOf(path).has_value();
    capabilities.deemphasis = true;
    capabilities.forcedMono = true;
    return capabilities;
}

// Answers from what the last take() learnt. release() leaves these fields alone and keeps the RDS
// reader, so the offer does not change while the device is away.
ReceiverCapabilities V4l2Radio::capabilities() const {
    ReceiverCapabilities capabilities = tunerCapabilities();
    capabilities.ranges = ranges_;
    capabilities.hardwareSeek = hardwareSeek_;
    capabilities.volume = hasVolume_ ? VolumeControl::DeviceLevels : VolumeControl::None;
    capabilities.mute = hasMute_;
    capabilities.rds = rds_ != nullptr;
    capabilities.soundPlayed = soundCard_;
    capabilities.deemphasis = hasDeemphasis_;
    capabilities.forcedMono = stereoTuner_;
    return capabilities;
}

void V4l2Radio::queryControls() {
    v4l2_queryctrl volume{};
    volume.id = V4L2_CID_AUDIO_VOLUME;
    hasVolume_ = request(fd_, VIDIOC_QUERYCTRL, &volume) == 0 &&
                 !(volume.flags & V4L2_CTRL_FLAG_DISABLED) && volume.maximum > volume.minimum;
    if (hasVolume_) {
        volumeMin_ = volume.minimum;
        volumeMax_ = volume.maximum;
        // At least 1, because setVolume() divides by it.
        volumeStep_ = std::max(volume.step, 1);
    }
    v4l2_queryctrl mute{};
    mute.id = V4L2_CID_AUDIO_MUTE;
    hasMute_ =
        request(fd_, VIDIOC_QUERYCTRL, &mute) == 0 && !(mute.flags & V4L2_CTRL_FLAG_DISABLED);
    // Offered only where it holds both: a driver fixed to one setting has nothing to choose.
    v4l2_queryctrl deemphasis{};
    deemphasis.id = V4L2_CID_TUNE_DEEMPHASIS;
    hasDeemphasis_ = request(fd_, VIDIOC_QUERYCTRL, &deemphasis) == 0 &&
                     !(deemphasis.flags & V4L2_CTRL_FLAG_DISABLED) &&
                     deemphasis.minimum <= V4L2_DEEMPHASIS_50_uS &&
                     deemphasis.maximum >= V4L2_DEEMPHASIS_75_uS;
}

// What the listener chose, again on a device that came back; a device's own default is left
// alone until then.
void V4l2Radio::applyListening() {
    if (deemphasisSeconds_ && hasDeemphasis_) {
        setDeemphasis(*deemphasisSeconds_);
    }
    if (forcedMono_ && stereoTuner_) {
        setAudioMode(true);
    }
}

// Sorts a failed try three ways: an error that waiting will not cure ends the tries, a missing
// node under udev's watch waits for its arrival, and the rest go to the backoff.
void V4l2Radio::notTaken(const std::string& problem) {
    // Without a node there is nothing to try until udev says it is back.
    if (!passing(openError_) || (openError_ == ENOENT && presence_->watching())) {
        backoff_.stop();
        // Told here only for a radio that had been open and went away; for a first try open()
        // returns the text itself.
        if (!passing(openError_) && awayTold_) {
            tell(problem);
        }
        return;
    }
    // Started only when idle, so that the failures of one absence add up instead of beginning
    // again at each try.
    if (!backoff_.active()) {
        backoff_.start();
    }
    backoff_.failed();
    // Equality, not at least, tells it once in a run of tries. A missing device is left out, since
    // failed() has already said that it went away.
    if (awayTold_ && !gone(openError_) && backoff_.failures() == TRIES_BEFORE_TELLING) {
        tell(problem);
    }
}

void V4l2Radio::watchPresence() {
    switch (presence_->poll()) {
        case RadioPresence::Change::Removed:
            if (fd_ >= 0) {
                failed();
            }
            // Has to follow failed(), which starts the backoff: after a removal there is nothing
            // to try until an arrival.
            backoff_.stop();
            break;
        case RadioPresence::Change::Arrived:
            // The stick may return under another number, /dev/radio1 after /dev/radio0, so the
            // path is taken from udev. While a device is open an arrival changes nothing.
            if (fd_ < 0) {
                path_ = presence_->node();
                backoff_.start();
            }
            break;
        case RadioPresence::Change::None:
            break;
    }
}

bool V4l2Radio::present() {
    // Looked at before the backoff, because an arrival starts it and a removal may close the
    // device.
    watchPresence();
    if (fd_ >= 0) {
        return true;
    }
    if (!backoff_.due()) {
        return false;
    }
    std::string problem = take();
    if (fd_ < 0) {
        notTaken(problem);
        return false;
    }
    backoff_.stop();
    return true;
}

void V4l2Radio::close() {
    if (fd_ >= 0 && hasMute_) {
        // Null texts keep a refusal silent. If the device turns out to be gone, failed() has
        // already closed it and started the backoff, which is why the stop below comes after this.
        setControl(V4L2_CID_AUDIO_MUTE, 1, nullptr, nullptr);
    }
    release();
    presence_.reset();
    backoff_.stop();
}

void V4l2Radio::release() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // Cleared so that signalStrength() does not go on showing the last reading of a closed device.
    signalPercent_.reset();
    if (rds_) {
        rds_->reset();
    }
}

// Without a volume control nothing is sent: the slider says so.
void V4l2Radio::setVolume(std::uint8_t level) {
    if (fd_ >= 0 && !hasVolume_) {
        return;
    }
    // With no device the level is only remembered; take() sends it.
    if (fd_ < 0) {
        level_ = level;
        return;
    }
    // In 64 bits, as the distance between two 32-bit limits may not fit in 32.
    std::int64_t range = std::int64_t{volumeMax_} - volumeMin_;
    std::int64_t steps = range / volumeStep_;
    // Rounded to the nearest step. With a range of 0 to 10 in steps of 1, level 1 gives (10 + 1) /
    // 3 = 3, level 2 gives 21 / 3 = 7 and level 3 gives 31 / 3 = 10. Higher levels count as 3.
    std::int64_t step =
        (steps * std::min<int>(level, HIGHEST_LEVEL) + HIGHEST_LEVEL / 2) / HIGHEST_LEVEL;
    if (setControl(V4L2_CID_AUDIO_VOLUME,
                   static_cast<std::int32_t>(volumeMin_ + step * volumeStep_),
                   "refused to change its volume", "it stays at the level before")) {
        // Kept only when accepted, so that volumeHeld() reports what the device really has.
        level_ = level;
    }
}

void V4l2Radio::setMuted(bool muted) {
    if (fd_ < 0 || !hasMute_) {
        muted_ = muted;
        return;
    }
    if (setControl(V4L2_CID_AUDIO_MUTE, muted ? 1 : 0,
                   muted ? "refused to mute" : "refused to unmute",
                   muted_ ? "it stays muted" : "it stays unmuted")) {
        muted_ = muted;
    }
}

void V4l2Radio::setDeemphasis(double seconds) {
    // Unlike the volume, this is kept even if the device refuses, and applyListening() tries it
    // again at the next take. The limit below lies between the two settings, 50 and 75
    // microseconds.
    deemphasisSeconds_ = seconds;
    if (fd_ < 0 || !hasDeemphasis_) {
        return;
    }
    setControl(V4L2_CID_TUNE_DEEMPHASIS,
               seconds > 62e-6 ? V4L2_DEEMPHASIS_75_uS : V4L2_DEEMPHASIS_50_uS,
               "refused to change its de-emphasis", "it stays as it was");
}

void V4l2Radio::setForcedMono(bool mono) {
    bool before = forcedMono_;
    forcedMono_ = mono;
    // Without an open stereo tuner the wish just waits for applyListening(). A failed write puts
    // the earlier choice back.
    if (fd_ >= 0 && stereoTuner_ && !setAudioMode(mono)) {
        forcedMono_ = before;
    }
}

bool V4l2Radio::setAudioMode(bool mono) {
    v4l2_tuner tuner{};
    tuner.index = 0;
    // VIDIOC_S_TUNER sets nothing but the audio mode, so the other fields may stay zero.
    tuner.audmode = mono ? V4L2_TUNER_MODE_MONO : V4L2_TUNER_MODE_STEREO;
    if (request(fd_, VIDIOC_S_TUNER, &tuner) == 0) {
        return true;
    }
    refused(errno, mono ? "refused to play in mono" : "refused to play in stereo",
            "it plays as before");
    return false;
}

std::optional<std::uint8_t> V4l2Radio::volumeHeld() const {
    // A level stored while no device was open does not count where there is no volume control.
    return hasVolume_ ? level_ : std::nullopt;
}

bool V4l2Radio::setControl(std::uint32_t id, std::int32_t value, const char* refusal,
                           const char* outcome) {
    v4l2_control control{id, value};
    if (request(fd_, VIDIOC_S_CTRL, &control) == 0) {
        return true;
    }
    refused(errno, refusal, outcome);
    return false;
}

void V4l2Radio::refused(int error, const char* refusal, const char* outcome) {
    if (gone(error)) {
        failed();
    } else if (refusal && !std::exchange(controlRefusalTold_, true)) {
        tell(name_ + " " + refusal + " (" + std::strerror(error) + "); " + outcome + ".");
    }
}

void V4l2Radio::failed() {
    release();
    // take() sets this to 0 once the node is open. If the device is lost after that, notTaken()
    // has to see a missing device, not the 0.
    openError_ = ENODEV;
    if (!backoff_.active()) {
        backoff_.start();
    }
    // Stays set through all the tries that follow, until readStatus() hears from the tuner again.
    if (!std::exchange(awayTold_, true)) {
        tell(name_ + " (" + path_ +
             ") went away. kxtune shows no signal until it is back and then takes it again.");
    }
}

void V4l2Radio::tell(std::string problem) {
    // Several problems between two calls of takeProblem() are joined, one to a line.
    problem_ += problem_.empty() ? "" : "\n";
    problem_ += problem;
}

std::string V4l2Radio::takeProblem() {
    return std::exchange(problem_, {});
}
