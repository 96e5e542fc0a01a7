/*
 * Plays V4L2 radio devices inside a umockdev testbed, so that code using the ordinary open, ioctl
 * and read calls can be tested without hardware. Interposed versions of open, close and ioctl give
 * the answers the kernel would give itself; other requests reach the radio's handler through
 * umockdev, which completes them from its setup and state. Tests steer a radio by unplugging it,
 * refusing requests, or holding opens and tunes, and read its counters back. A radio's mutex_
 * guards its state against the thread that answers requests, while registryMutex guards the tables
 * of paths and descriptors shared by all radios.
 */
#include "emulated_radio.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/stat.h>
#include <umockdev.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace {

constexpr std::uint16_t PROGRAMME_ID = 0x4b58;
// A station is heard up to 50 kHz either side of its frequency, which also absorbs the rounding of
// the coarse tuning unit.
constexpr std::uint64_t HEARING_RANGE_HZ = 50'000;
constexpr int VOLUME_MAX = 15;
constexpr std::uint16_t SEEK_THRESHOLD = 0x4000;
// RDS sends 1187.5 bits a second in blocks of 26 bits, about 45.7 blocks a second.
constexpr double RDS_BLOCKS_PER_SECOND = 1187.5 / 26;

// The four blocks of one RDS group, as a V4L2 driver delivers them.
void appendGroup(std::vector<std::uint8_t>& blocks, std::uint16_t b, std::uint16_t c,
                 std::uint16_t d) {
    const std::uint16_t words[4] = {PROGRAMME_ID, b, c, d};
    // A block is three bytes: the low half of the word, the high half, then the block number. The
    // number stands in bits 0 to 2 and again in bits 3 to 5, so block 2 is marked 0x12.
    for (std::uint8_t id = 0; id < 4; ++id) {
        blocks.push_back(static_cast<std::uint8_t>(words[id] & 0xff));
        blocks.push_back(static_cast<std::uint8_t>(words[id] >> 8));
        blocks.push_back(static_cast<std::uint8_t>(id | id << 3));
    }
}

// Packs two characters into one word, the first in the high byte. Positions past the end read as
// spaces: for "RADIO 1" at 6 the result is 0x3120, a 1 and a space.
std::uint16_t characters(const std::string& text, std::size_t at) {
    auto c = [&](std::size_t i) {
        return static_cast<std::uint8_t>(i < text.size() ? text[i] : ' ');
    };
    return static_cast<std::uint16_t>(c(at) << 8 | c(at + 1));
}

// One cycle of groups: 0A for the name, 2A for the text ended by a carriage return.
std::vector<std::uint8_t> rdsCycle(const EmulatedStation& station) {
    // The name takes four groups of two characters. The text takes four characters a group, so
    // "HELLO" and its carriage return fill two groups, the second padded with spaces. Name and
    // text together are then 6 groups, 24 blocks or 72 bytes. A text of the full 64 characters has
    // no room for the return and goes without it.
    std::vector<std::uint8_t> blocks;
    for (std::uint16_t segment = 0; segment < 4; ++segment) {
        appendGroup(blocks, static_cast<std::uint16_t>(station.programmeType << 5 | segment), 0xe0cd,
                    characters(station.name, segment * 2u));
    }
    if (!station.text.empty()) {
        std::string text = station.text.substr(0, 64);
        if (text.size() < 64) {
            text += '\r';
        }
        for (std::uint16_t segment = 0; segment * 4u < text.size(); ++segment) {
            appendGroup(blocks, static_cast<std::uint16_t>(0x2000 | station.programmeType << 5 | segment),
                        characters(text, segment * 4u), characters(text, segment * 4u + 2));
        }
    }
    return blocks;
}

template <typename Struct>
Struct* resolve(UMockdevIoctlClient* client) {
    // Follows the request's pointer argument to the caller's struct; the handlers read their input
    // from the result and write their answer into it. When the memory cannot be resolved the error
    // is freed and null returned.
    GError* error = nullptr;
    UMockdevIoctlData* data = umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0,
                                                          sizeof(Struct), &error);
    if (!data) {
        g_clear_error(&error);
        return nullptr;
    }
    return reinterpret_cast<Struct*>(data->data);
}

// The radios whose opens may be refused, by node path.
std::mutex registryMutex;
// Holds plain pointers and owns nothing, so a radio has to take its entry out before it is
// destroyed. registryMutex guards this map and the one of handles.
std::map<std::string, EmulatedRadio*> registry;
// The radios' open file handles, by descriptor: the node, and whether opened non-blocking.
struct Handle {
    std::string path;
    bool nonBlocking;
};
// Never destroyed: descriptors are closed until the process is gone.
std::map<int, Handle>& handles() {
    static auto* open = new std::map<int, Handle>;
    return *open;
}

// A null radio removes the path's entry.
void enrol(const std::string& path, EmulatedRadio* radio) {
    std::lock_guard lock(registryMutex);
    if (radio) {
        registry[path] = radio;
    } else {
        registry.erase(path);
    }
}

}  // namespace

// The kernel answers an open before any ioctl reaches the device: EACCES, EBUSY and ENODEV come
// from here, in front of umockdev's own open, which the next definition in line is.
extern "C" int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, unsigned int));
        va_end(arguments);
    }
    // The registry is locked for the lookup alone. openRefusal may block for as long as opens are
    // held, and with the lock kept every other open and close in the process would wait with it.
    EmulatedRadio* radio = nullptr;
    {
        std::lock_guard lock(registryMutex);
        auto found = registry.find(path);
        radio = found == registry.end() ? nullptr : found->second;
    }
    // A held open waits here, as the caller would in the kernel.
    if (int error = radio ? radio->openRefusal() : 0) {
        errno = error;
        return -1;
    }
    using Open = int (*)(const char*, int, ...);
    // RTLD_NEXT finds the definition that follows this one in the search order; asking for plain
    // open would come back here and recurse. The lookup is made once.
    static Open next = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "open"));
    int fd = next(path, flags, mode);
    if (fd >= 0) {
        std::lock_guard lock(registryMutex);
        // Only descriptors of enrolled radios are noted. handlesOpen counts them, and ioctl looks
        // up there whether a handle is non-blocking.
        if (registry.count(path)) {
            handles()[fd] = {path, (flags & O_NONBLOCK) != 0};
        }
    }
    return fd;
}

extern "C" int close(int fd) {
    {
        // The entry goes before the descriptor is really closed. Afterwards another thread could
        // be given the same number by open, and this erase would then remove the new handle's
        // entry.
        std::lock_guard lock(registryMutex);
        handles().erase(fd);
    }
    using Close = int (*)(int);
    static Close next = reinterpret_cast<Close>(::dlsym(RTLD_NEXT, "close"));
    return next(fd);
}

// A hardware seek on a non-blocking handle is refused before it reaches the driver.
extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    if (request == VIDIOC_S_HW_FREQ_SEEK) {
        std::lock_guard lock(registryMutex);
        auto found = handles().find(fd);
        // Such a seek ends here and never reaches answer(), so requests() does not count it. Seeks
        // on blocking handles and all other requests go on to the next ioctl.
        if (found != handles().end() && found->second.nonBlocking) {
            errno = EAGAIN;
            return -1;
        }
    }
    using Ioctl = int (*)(int, unsigned long, ...);
    static Ioctl next = reinterpret_cast<Ioctl>(::dlsym(RTLD_NEXT, "ioctl"));
    return next(fd, request, argument);
}

EmulatedRadio::EmulatedRadio(UMockdevTestbed* testbed, EmulatedRadioSetup setup)
    : testbed_(testbed), handler_(umockdev_ioctl_base_new()), setup_(std::move(setup)) {
    if (setup_.usb || setup_.usbSoundCard) {
        // The USB stick: one interface with the radio, one with its sound card.
        const std::string port = "1-" + setup_.node;
        // The node name makes each stick's port distinct: for radio0 the stick is usb1/1-radio0,
        // its radio interface 1-radio0:1.0 and its sound interface 1-radio0:1.1 below that.
        const std::string stick = "usb1/" + port;
        gchar* device = umockdev_testbed_add_device(
            testbed_, "usb", stick.c_str(), nullptr, "idVendor", "10c4", "idProduct", "818a",
            "serial", setup_.serial.c_str(), nullptr, "DEVTYPE", "usb_device", nullptr);
        gchar* radioInterface = umockdev_testbed_add_device(
            testbed_, "usb", (stick + "/" + port + ":1.0").c_str(), nullptr, "bInterfaceClass",
            "03", nullptr, "DEVTYPE", "usb_interface", nullptr);
        gchar* soundInterface = umockdev_testbed_add_device(
            testbed_, "usb", (stick + "/" + port + ":1.1").c_str(), nullptr, "bInterfaceClass",
            "01", nullptr, "DEVTYPE", "usb_interface", nullptr);
        // The sound card hangs under the stick's second interface, so the radio and its card can
        // be matched through their common USB parent.
        if (setup_.usbSoundCard) {
            const std::string card = "card" + std::to_string(*setup_.usbSoundCard);
            g_free(umockdev_testbed_add_device(
                testbed_, "sound", (stick + "/" + port + ":1.1/sound/" + card).c_str(), nullptr,
                "number", std::to_string(*setup_.usbSoundCard).c_str(), nullptr, nullptr));
        }
        // Kept with a trailing slash for addNode, which appends the video4linux part. The string
        // is copied here, before the returned paths are freed.
        parent_ = std::string(radioInterface) + "/";
        g_free(device);
        g_free(radioInterface);
        g_free(soundInterface);
    }
    // The radio starts tuned to the foot of its range, in the unit its capability flags select.
    units_ = unitsFor(setup_.lowHz);
    // Both signals are connected before addNode, because that attaches the handler and announces
    // the device, after which requests may come.
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(onIoctl), this);
    g_signal_connect(handler_, "handle-read", G_CALLBACK(onRead), this);
    addNode();
}

EmulatedRadio::~EmulatedRadio() {
    if (seeking_) {
        // Destroying the source also runs its destroy callback, which drops the client reference
        // and deletes the PendingSeek. Without this the timer could call endSeek on a radio that
        // no longer exists.
        g_source_destroy(static_cast<GSource*>(seeking_));
    }
    for (UMockdevIoctlClient* client : heldTunes_) {
        g_object_unref(client);
    }
    enrol(devicePath(), nullptr);
    umockdev_testbed_detach_ioctl(testbed_, devicePath().c_str(), nullptr);
    g_object_unref(handler_);
}

// The video4linux device of setup_.node, its node and umockdev's handler on it.
void EmulatedRadio::addNode() {
    // umockdev takes the device name without the leading /sys/devices/. A parent of
    // /sys/devices/usb1/1-radio0/1-radio0:1.0/ thus gives
    // usb1/1-radio0/1-radio0:1.0/video4linux/radio0; without a USB parent the name is simply the
    // node.
    const std::string name = parent_.empty() ? setup_.node
                                             : parent_.substr(std::strlen("/sys/devices/")) +
                                                   "video4linux/" + setup_.node;
    // Shared by all radios and counted up on each call, so no two devices get the same number, not
    // even one radio added again under another node.
    static int minor = 0;
    const std::string dev = "81:" + std::to_string(minor++);
    gchar* syspath = umockdev_testbed_add_device(testbed_, "video4linux", name.c_str(), nullptr,
                                                 "name", setup_.card.c_str(), "dev", dev.c_str(),
                                                 nullptr, "DEVNAME", devicePath().c_str(), nullptr);
    syspath_ = syspath;
    g_free(syspath);
    nodeFile_ = std::string(umockdev_testbed_get_root_dir(testbed_)) + "/dev/" + setup_.node;
    writeNode();
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(testbed_, devicePath().c_str(), handler_, &error)) {
        std::string message = error->message;
        g_clear_error(&error);
        throw std::runtime_error("cannot emulate " + devicePath() + ": " + message);
    }
    // Enrolled and announced last, once the node file and the handler are in place: whoever reacts
    // to the event by opening the node finds it answering.
    enrol(devicePath(), this);
    announce("add");
}

void EmulatedRadio::announce(const char* action) {
    umockdev_testbed_uevent(testbed_, syspath_.c_str(), action);
}

// Leaves an empty file at the node's place in the testbed. The folder usually exists after the
// first radio, and mkdir failing for that reason does no harm.
void EmulatedRadio::writeNode() {
    std::string folder = nodeFile_.substr(0, nodeFile_.rfind('/'));
    ::mkdir(folder.c_str(), 0755);
    if (std::FILE* node = std::fopen(nodeFile_.c_str(), "w")) {
        std::fclose(node);
    }
}

// Requests on handles still open fail from the first step on, then the node vanishes, and the
// event comes last. A listener that looks on hearing it finds the device already gone.
void EmulatedRadio::unplug() {
    unplugKeepingNode();
    ::unlink(nodeFile_.c_str());
    announce("remove");
}

// The node file stays and no event is sent, but opens, ioctls and reads all answer ENODEV, as in
// the moment before the system has noticed a removal.
void EmulatedRadio::unplugKeepingNode() {
    std::lock_guard lock(mutex_);
    unplugged_ = true;
}

void EmulatedRadio::replug() {
    {
        std::lock_guard lock(mutex_);
        writeNode();
        unplugged_ = false;
        muted_ = true;  // a device that comes back starts as a fresh one
        deemphasis_ = V4L2_DEEMPHASIS_50_uS;
        audioMode_ = V4L2_TUNER_MODE_STEREO;
    }
    // Announced after the lock is released and the state is reset, so that a reopen prompted by
    // the event meets a device that answers.
    announce("add");
}

void EmulatedRadio::replugAs(const std::string& node) {
    // The old path loses its registry entry and handler while the node name is still the old one;
    // addNode then does the same work again for the new name, under the same parent.
    enrol(devicePath(), nullptr);
    umockdev_testbed_detach_ioctl(testbed_, devicePath().c_str(), nullptr);
    {
        std::lock_guard lock(mutex_);
        setup_.node = node;
        unplugged_ = false;
        muted_ = true;
    }
    addNode();
}

// The next given number of opens fail with the error, and after that opens succeed again.
void EmulatedRadio::refuseOpens(int error, int times) {
    std::lock_guard lock(mutex_);
    refusedError_ = error;
    refusals_ = times;
}

// Makes tuning alone answer ENODEV while the other requests still work, unlike an unplugged radio,
// which refuses everything.
void EmulatedRadio::refuseTuningAsGone(bool refuse) {
    std::lock_guard lock(mutex_);
    tuningGone_ = refuse;
}

// Makes setting a control or the audio mode fail with EIO; reading and tuning go on as before.
void EmulatedRadio::refuseControls(bool refuse) {
    std::lock_guard lock(mutex_);
    controlsRefused_ = refuse;
}

// Gives the errno an open should fail with, or 0 to let it through. The wait gives up the mutex,
// so other requests are still answered while an open is held. An open is counted once it stops
// waiting, even if it is then refused. Being unplugged comes first and uses up none of the planned
// refusals.
int EmulatedRadio::openRefusal() {
    std::unique_lock lock(mutex_);
    ++opensWaiting_;
    opensReleased_.wait(lock, [this] { return !opensHeld_; });
    --opensWaiting_;
    ++opens_;
    if (unplugged_) {
        return ENODEV;
    }
    if (refusals_ > 0) {
        --refusals_;
        return refusedError_;
    }
    return 0;
}

// V4L2 counts frequencies in 1 Hz, 62.5 Hz or 62.5 kHz, depending on the capability. The factors
// 2/125 and 2/125000 keep the halves in whole numbers. 99.1 MHz becomes 1585600 in the middle
// unit, but 1585.6 cut to 1585 in the coarsest, which hertzFor turns back into 99062500 Hz.
std::uint32_t EmulatedRadio::unitsFor(std::uint64_t hertz) const {
    if (setup_.tunerCapability & V4L2_TUNER_CAP_1HZ) {
        return static_cast<std::uint32_t>(hertz);
    }
    if (setup_.tunerCapability & V4L2_TUNER_CAP_LOW) {
        return static_cast<std::uint32_t>(hertz * 2 / 125);
    }
    return static_cast<std::uint32_t>(hertz * 2 / 125'000);
}

std::uint64_t EmulatedRadio::hertzFor(std::uint32_t units) const {
    if (setup_.tunerCapability & V4L2_TUNER_CAP_1HZ) {
        return units;
    }
    if (setup_.tunerCapability & V4L2_TUNER_CAP_LOW) {
        return std::uint64_t{units} * 125 / 2;
    }
    return std::uint64_t{units} * 125'000 / 2;
}

const EmulatedStation* EmulatedRadio::heard() const {
    return heardAt(hertzFor(units_));
}

const EmulatedStation* EmulatedRadio::heardAt(std::uint64_t hertz) const {
    for (const EmulatedStation& station : setup_.stations) {
        // Station frequencies are in units of 10 kHz, so 9910 is 99100000 Hz. The comparison picks
        // the order of the subtraction because the unsigned difference would wrap otherwise. If
        // several stations are in range, the first in the list is heard.
        std::uint64_t at = std::uint64_t{station.frequency} * 10'000;
        if ((at > hertz ? at - hertz : hertz - at) <= HEARING_RANGE_HZ) {
            return &station;
        }
    }
    return nullptr;
}

// The signal handlers are plain functions that get the radio as their last argument. Returning
// true tells umockdev that the request is taken care of, even if its answer comes later.
int EmulatedRadio::onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self) {
    return static_cast<EmulatedRadio*>(self)->answer(client);
}

int EmulatedRadio::onRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self) {
    return static_cast<EmulatedRadio*>(self)->answerRead(client);
}

// Holds mutex_ for the whole answer, and helpers such as tuneTo and startSeek depend on that
// instead of locking themselves. A request is counted before it is judged, so refused ones show in
// requests() too.
bool EmulatedRadio::answer(UMockdevIoctlClient* client) {
    std::lock_guard lock(mutex_);
    const unsigned long code = umockdev_ioctl_client_get_request(client);
    ++requests_[code];
    // Completes the request the way a system call ends: 0 on success, or -1 with the error as
    // errno.
    auto done = [client](int error) {
        umockdev_ioctl_client_complete(client, error ? -1 : 0, error);
        return true;
    };
    if (unplugged_) {
        return done(ENODEV);
    }
    switch (code) {
        case VIDIOC_QUERYCAP: {
            auto* cap = resolve<v4l2_capability>(client);
            std::snprintf(reinterpret_cast<char*>(cap->driver), sizeof cap->driver, "emulated");
            std::snprintf(reinterpret_cast<char*>(cap->card), sizeof cap->card, "%s",
                          setup_.card.c_str());
            // A transmitter is tested first, since it counts as a radio but has a modulator in
            // place of a tuner. A device that is no radio at all poses as a video capture device.
            cap->device_caps = setup_.transmitter ? V4L2_CAP_MODULATOR | V4L2_CAP_RADIO
                               : setup_.radio     ? V4L2_CAP_TUNER | V4L2_CAP_RADIO
                                                  : V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
            if (setup_.radio && !setup_.transmitter && setup_.rds) {
                cap->device_caps |= V4L2_CAP_RDS_CAPTURE | V4L2_CAP_READWRITE;
            }
            if (setup_.radio && !setup_.transmitter && setup_.hardwareSeek) {
                cap->device_caps |= V4L2_CAP_HW_FREQ_SEEK;
            }
            // V4L2_CAP_DEVICE_CAPS tells the caller that the device_caps field is filled in and
            // may be used.
            cap->capabilities = cap->device_caps | V4L2_CAP_DEVICE_CAPS;
            return done(0);
        }
        case VIDIOC_G_TUNER: {
            auto* tuner = resolve<v4l2_tuner>(client);
            if (!setup_.radio || setup_.transmitter || tuner->index != 0) {
                return done(EINVAL);
            }
            std::snprintf(reinterpret_cast<char*>(tuner->name), sizeof tuner->name, "FM");
            tuner->type = V4L2_TUNER_RADIO;
            tuner->capability = setup_.tunerCapability | V4L2_TUNER_CAP_STEREO |
                                (setup_.rds ? V4L2_TUNER_CAP_RDS : 0);
            tuner->rangelow = unitsFor(setup_.lowHz);
            tuner->rangehigh = unitsFor(setup_.highHz);
            const EmulatedStation* station = heard();
            auto since = std::chrono::steady_clock::now() - tunedAt_;
            // After a tune the signal climbs in proportion to the time passed: a quarter of the
            // way through the settling it is a quarter of the station's. A settling of zero takes
            // the first branch, so nothing is divided by zero.
            double share = since >= setup_.settling
                               ? 1.0
                               : std::chrono::duration<double>(since) / setup_.settling;
            tuner->signal = station ? static_cast<std::uint16_t>(station->signal * share) : 0;
            // Until the tuner has settled, the station counts as absent for the sound mode, so
            // stereo shows only with the full signal.
            station = share >= 1 ? station : nullptr;
            tuner->rxsubchans =
                station && station->stereo ? V4L2_TUNER_SUB_STEREO : V4L2_TUNER_SUB_MONO;
            tuner->audmode = audioMode_;
            return done(0);
        }
        case VIDIOC_S_TUNER: {
            auto* tuner = resolve<v4l2_tuner>(client);
            if (controlsRefused_) {
                return done(EIO);
            }
            if (!setup_.radio || setup_.transmitter || tuner->index != 0 ||
                (tuner->audmode != V4L2_TUNER_MODE_MONO &&
                 tuner->audmode != V4L2_TUNER_MODE_STEREO)) {
                return done(EINVAL);
            }
            audioMode_ = tuner->audmode;
            return done(0);
        }
        case VIDIOC_ENUM_FREQ_BANDS: {
            auto* band = resolve<v4l2_frequency_band>(client);
            // Without listed bands the request answers like a driver that does not know it. With
            // them, an index past the last gives EINVAL, which is how a caller counting upwards
            // finds the end.
            if (setup_.bands.empty()) {
                return done(ENOTTY);
            }
            if (band->tuner != 0 || band->type != V4L2_TUNER_RADIO ||
                band->index >= setup_.bands.size()) {
                return done(EINVAL);
            }
            const EmulatedRadioSetup::Band& listed = setup_.bands[band->index];
            band->capability = setup_.tunerCapability | V4L2_TUNER_CAP_STEREO;
            band->rangelow = unitsFor(listed.lowHz);
            band->rangehigh = unitsFor(listed.highHz);
            band->modulation = listed.am ? V4L2_BAND_MODULATION_AM : V4L2_BAND_MODULATION_FM;
            return done(0);
        }
        case VIDIOC_S_FREQUENCY:
            // A held tune is kept without being completed, so the caller's ioctl stays blocked.
            // The extra reference keeps the client alive until answerHeldTunes, and the context is
            // noted so that the answer can later be given on this same thread.
            if (tunesHeld_) {
                answering_ = g_main_context_get_thread_default();
                heldTunes_.push_back(static_cast<UMockdevIoctlClient*>(g_object_ref(client)));
                return true;
            }
            return done(tuneTo(*resolve<v4l2_frequency>(client)));
        case VIDIOC_G_FREQUENCY: {
            auto* frequency = resolve<v4l2_frequency>(client);
            if (frequency->tuner != 0) {
                return done(EINVAL);
            }
            frequency->type = V4L2_TUNER_RADIO;
            frequency->frequency = units_;
            return done(0);
        }
        case VIDIOC_S_HW_FREQ_SEEK:
            if (!setup_.hardwareSeek) {
                return done(ENOTTY);
            }
            return startSeek(client);
        case VIDIOC_QUERYCTRL: {
            auto* control = resolve<v4l2_queryctrl>(client);
            if (control->id == V4L2_CID_AUDIO_VOLUME && setup_.volume) {
                control->type = V4L2_CTRL_TYPE_INTEGER;
                control->minimum = 0;
                control->maximum = VOLUME_MAX;
                control->step = 1;
                control->default_value = 7;
                return done(0);
            }
            if (control->id == V4L2_CID_AUDIO_MUTE && setup_.mute) {
                control->type = V4L2_CTRL_TYPE_BOOLEAN;
                control->maximum = 1;
                control->step = 1;
                return done(0);
            }
            if (control->id == V4L2_CID_TUNE_DEEMPHASIS && setup_.deemphasis) {
                control->type = V4L2_CTRL_TYPE_MENU;
                control->minimum = V4L2_DEEMPHASIS_50_uS;
                control->maximum = V4L2_DEEMPHASIS_75_uS;
                control->step = 1;
                control->default_value = V4L2_DEEMPHASIS_50_uS;
                return done(0);
            }
            // Reached for unknown controls and also for those the setup leaves out, so a missing
            // volume, mute or de-emphasis looks as it would on a device without one.
            return done(EINVAL);
        }
        case VIDIOC_S_CTRL: {
            auto* control = resolve<v4l2_control>(client);
            if (controlsRefused_) {
                return done(EIO);
            }
            // A volume outside 0 to 15 matches no branch and falls to EINVAL below, with the old
            // volume kept.
            if (control->id == V4L2_CID_AUDIO_VOLUME && setup_.volume && control->value >= 0 &&
                control->value <= VOLUME_MAX) {
                volume_ = control->value;
                return done(0);
            }
            if (control->id == V4L2_CID_AUDIO_MUTE && setup_.mute) {
                muted_ = control->value != 0;
                return done(0);
            }
            if (control->id == V4L2_CID_TUNE_DEEMPHASIS && setup_.deemphasis &&
                (control->value == V4L2_DEEMPHASIS_50_uS ||
                 control->value == V4L2_DEEMPHASIS_75_uS)) {
                deemphasis_ = control->value;
                return done(0);
            }
            return done(EINVAL);
        }
        default:
            return done(ENOTTY);
    }
}

std::vector<std::uint8_t> EmulatedRadio::nextRdsBlocks(std::size_t count) {
    const EmulatedStation* station = heard();
    if (!station || station->name.empty()) {
        return {};
    }
    if (setup_.rdsAtBroadcastPace) {
        // At broadcast pace no more blocks are given than could have been sent since the tune. One
        // second after it 45 are due; if 40 were read, a request for 100 gets 5. The comparison
        // guards the unsigned subtraction when none are due.
        std::chrono::duration<double> since = std::chrono::steady_clock::now() - tunedAt_;
        auto due = static_cast<std::size_t>(since.count() * RDS_BLOCKS_PER_SECOND);
        count = std::min(count, due > rdsCursor_ ? due - rdsCursor_ : 0);
    }
    std::vector<std::uint8_t> cycle = rdsCycle(*station);
    std::vector<std::uint8_t> blocks;
    for (std::size_t i = 0; i < count; ++i) {
        // The cursor counts blocks since the tune and goes round the cycle. A station with a name
        // only has 16 blocks, so cursor 18 is block 2, at byte 6. A read may end inside a group,
        // and the next one continues there.
        std::size_t at = (rdsCursor_ % (cycle.size() / 3)) * 3;
        blocks.insert(blocks.end(), cycle.begin() + static_cast<long>(at),
                      cycle.begin() + static_cast<long>(at) + 3);
        ++rdsCursor_;
    }
    return blocks;
}

bool EmulatedRadio::answerRead(UMockdevIoctlClient* client) {
    std::lock_guard lock(mutex_);
    ++reads_;
    UMockdevIoctlData* buffer = umockdev_ioctl_client_get_arg(client);
    if (unplugged_) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return true;
    }
    std::vector<std::uint8_t> bytes;
    if (setup_.garbledRds && heard()) {
        bytes = {0x12, 0x34, 0x05, 0xff};  // a block naming no block, and a stray byte
    } else {
        // Only whole blocks are given: a buffer of 100 bytes is asked to hold 33 blocks, or 99
        // bytes.
        bytes = nextRdsBlocks(static_cast<std::size_t>(buffer->data_len) / 3);
    }
    // No station, no name or no block due yet all end as EAGAIN, the answer of a non-blocking read
    // with nothing to deliver.
    if (bytes.empty()) {
        umockdev_ioctl_client_complete(client, -1, EAGAIN);
        return true;
    }
    // The bytes go into the caller's buffer before the read is completed, because completing it
    // lets the caller run on.
    umockdev_ioctl_data_update(buffer, 0, bytes.data(), static_cast<int>(bytes.size()));
    umockdev_ioctl_client_complete(client, static_cast<long>(bytes.size()), 0);
    return true;
}

// Like the other getters, this locks because the test's thread asks while umockdev's thread may be
// answering a request.
std::uint64_t EmulatedRadio::tunedHertz() const {
    std::lock_guard lock(mutex_);
    return hertzFor(units_);
}

std::uint32_t EmulatedRadio::tunedUnits() const {
    std::lock_guard lock(mutex_);
    return units_;
}

int EmulatedRadio::volume() const {
    std::lock_guard lock(mutex_);
    return volume_;
}

bool EmulatedRadio::muted() const {
    std::lock_guard lock(mutex_);
    return muted_;
}

int EmulatedRadio::deemphasis() const {
    std::lock_guard lock(mutex_);
    return deemphasis_;
}

std::uint32_t EmulatedRadio::audioMode() const {
    std::lock_guard lock(mutex_);
    return audioMode_;
}

int EmulatedRadio::requests(unsigned long code) const {
    std::lock_guard lock(mutex_);
    // Looked up with find, so a code that never came gives 0 without adding an entry; operator[]
    // could not be used in a const method anyway.
    auto found = requests_.find(code);
    return found == requests_.end() ? 0 : found->second;
}

int EmulatedRadio::reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
}

int EmulatedRadio::opens() const {
    std::lock_guard lock(mutex_);
    return opens_;
}

int EmulatedRadio::totalRequests() const {
    std::lock_guard lock(mutex_);
    // Adds reads and opens to the ioctls, so an unchanged total shows that the radio was left
    // entirely alone.
    int total = reads_ + opens_;
    for (const auto& [code, count] : requests_) {
        total += count;
    }
    return total;
}

RadioTestbed::RadioTestbed() : testbed_(umockdev_testbed_new()) {}

RadioTestbed::~RadioTestbed() {
    // The radios go first, since their destructors still detach their handlers from the testbed.
    radios_.clear();
    g_object_unref(testbed_);
}

EmulatedRadio& RadioTestbed::add(EmulatedRadioSetup setup) {
    // Each radio lives in its own allocation, so the returned reference, and the pointers to it
    // held by the registry and the signal handlers, stay valid when the vector grows.
    radios_.push_back(std::make_unique<EmulatedRadio>(testbed_, std::move(setup)));
    return *radios_.back();
}

std::string RadioTestbed::root() const {
    return umockdev_testbed_get_root_dir(testbed_);
}

// The caller holds mutex_. A refused tune changes nothing. The range is compared in the device's
// own units, so the limits are rounded in the same way as a caller's frequency. A successful tune
// restarts both the settling of the signal and the RDS cycle, even on the same frequency.
int EmulatedRadio::tuneTo(const v4l2_frequency& frequency) {
    if (tuningGone_) {
        return ENODEV;
    }
    if (setup_.refusesTuning || frequency.tuner != 0 ||
        frequency.frequency < unitsFor(setup_.lowHz) ||
        frequency.frequency > unitsFor(setup_.highHz)) {
        return EINVAL;
    }
    units_ = frequency.frequency;
    tunedAt_ = std::chrono::steady_clock::now();
    rdsCursor_ = 0;
    return 0;
}

void EmulatedRadio::holdTunes() {
    std::lock_guard lock(mutex_);
    tunesHeld_ = true;
}

// Answered on umockdev's own thread, as every other request.
void EmulatedRadio::releaseTunes() {
    std::lock_guard lock(mutex_);
    tunesHeld_ = false;
    if (heldTunes_.empty()) {
        return;
    }
    // The waiting requests are not answered here but by an idle callback on the context noted when
    // they were held. That callback takes mutex_ itself, so it can proceed only after this method
    // has let go.
    GSource* source = g_idle_source_new();
    g_source_set_callback(
        source,
        [](gpointer self) -> gboolean {
            static_cast<EmulatedRadio*>(self)->answerHeldTunes();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(source, static_cast<GMainContext*>(answering_));
    // The context keeps its own reference to the attached source, so this one can go.
    g_source_unref(source);
}

void EmulatedRadio::answerHeldTunes() {
    std::lock_guard lock(mutex_);
    // The exchange empties the list before the answers are given. The requests are served in the
    // order they came, so the last valid one decides the frequency, and each gives back the
    // reference taken when it was held.
    for (UMockdevIoctlClient* client : std::exchange(heldTunes_, {})) {
        int error = tuneTo(*resolve<v4l2_frequency>(client));
        umockdev_ioctl_client_complete(client, error ? -1 : 0, error);
        g_object_unref(client);
    }
}

void EmulatedRadio::holdOpens() {
    std::lock_guard lock(mutex_);
    opensHeld_ = true;
}

void EmulatedRadio::releaseOpens() {
    std::lock_guard lock(mutex_);
    opensHeld_ = false;
    // Wakes all waiting opens, not just one, as each waits in its own thread on the same
    // condition.
    opensReleased_.notify_all();
}

int EmulatedRadio::opensWaiting() const {
    std::lock_guard lock(mutex_);
    return opensWaiting_;
}

int EmulatedRadio::handlesOpen() const {
    // Takes registryMutex and not mutex_, because the table of handles belongs to all radios
    // together.
    std::lock_guard lock(registryMutex);
    return static_cast<int>(
        std::count_if(handles().begin(), handles().end(),
                      [this](const auto& handle) { return handle.second.path == devicePath(); }));
}

int EmulatedRadio::tunesWaiting() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(heldTunes_.size());
}

// The tuner moves along the grid, a channel at a time, until it hears a station loud enough;
// the request is answered only once it has got there.
struct EmulatedRadio::PendingSeek {
    EmulatedRadio* radio;
    UMockdevIoctlClient* client;
    // Empty when no station was found.
    std::optional<std::uint32_t> units;
};

bool EmulatedRadio::startSeek(UMockdevIoctlClient* client) {
    auto* request = resolve<v4l2_hw_freq_seek>(client);
    if (request->tuner != 0 || request->type != V4L2_TUNER_RADIO) {
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return true;
    }
    // The device counts its channels from the foot of its range, whatever the spacing.
    std::int64_t spacing = request->spacing ? request->spacing : 100'000;
    std::int64_t low = setup_.lowHz;
    // A range from 87.5 to 108 MHz at 100 kHz has 206 channels, numbered 0 to 205. The start is
    // rounded to the nearest one: 99.1 MHz is 116, and so is the 99.0625 MHz that the coarse unit
    // makes of it.
    std::int64_t channels = (std::int64_t{setup_.highHz} - low) / spacing + 1;
    std::int64_t start = (static_cast<std::int64_t>(hertzFor(units_)) - low + spacing / 2) / spacing;
    std::optional<std::uint32_t> found;
    int passed = 0;
    // Round once at most: the station tuned now is no new one.
    for (std::int64_t k = 1; k < channels; ++k) {
        std::int64_t channel = request->seek_upward ? start + k : start - k;
        if (channel < 0 || channel >= channels) {
            // Without wrap-around the seek ends at the edge of the range with nothing found.
            if (!request->wrap_around) {
                break;
            }
            // Adding the number of channels first keeps the remainder from going negative: below
            // channel 0 comes -1 + 206 = 205.
            channel = (channel + channels) % channels;
        }
        // Counts the channels really visited, which sets how long the caller waits: a seek that
        // ends at the edge after 3 channels takes three times seekPerChannel.
        ++passed;
        auto hertz = static_cast<std::uint64_t>(low + channel * spacing);
        const EmulatedStation* station = heardAt(hertz);
        // A station that is heard but weaker than the threshold is passed over, so the seek goes
        // on behind it.
        if (station && station->signal >= SEEK_THRESHOLD) {
            found = unitsFor(hertz);
            break;
        }
    }
    // The outcome is settled now but applied only when the timer fires, so until then the radio
    // stays on its old frequency. The pending seek holds a client reference, which the destroy
    // callback gives back whether the timer ran or was cancelled.
    auto* pending = new PendingSeek{this, client, found};
    g_object_ref(client);
    GSource* source = g_timeout_source_new(static_cast<guint>(passed * setup_.seekPerChannel.count()));
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            auto* seek = static_cast<PendingSeek*>(data);
            seek->radio->endSeek(seek->units, seek->client);
            return G_SOURCE_REMOVE;
        },
        pending,
        [](gpointer data) {
            auto* seek = static_cast<PendingSeek*>(data);
            g_object_unref(seek->client);
            delete seek;
        });
    // Attached to the context of the thread answering this request, so that the completion comes
    // from there as well.
    g_source_attach(source, g_main_context_get_thread_default());
    seeking_ = source;
    g_source_unref(source);
    return true;
}

// Called by the timer after startSeek has returned, so it takes the lock itself. Clearing seeking_
// keeps the destructor from destroying a source that removes itself when the callback ends. A
// found station is taken over as in tuneTo, with settling and RDS starting afresh.
void EmulatedRadio::endSeek(std::optional<std::uint32_t> units, UMockdevIoctlClient* client) {
    std::lock_guard lock(mutex_);
    seeking_ = nullptr;
    if (!units) {
        ++seeksEmpty_;
        umockdev_ioctl_client_complete(client, -1, ENODATA);  // and the tuner stays where it was
        return;
    }
    ++seeksFound_;
    units_ = *units;
    tunedAt_ = std::chrono::steady_clock::now();
    rdsCursor_ = 0;
    umockdev_ioctl_client_complete(client, 0, 0);
}

int EmulatedRadio::seeksFound() const {
    std::lock_guard lock(mutex_);
    return seeksFound_;
}

int EmulatedRadio::seeksEmpty() const {
    std::lock_guard lock(mutex_);
    return seeksEmpty_;
}
