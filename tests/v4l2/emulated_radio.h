#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "receiver/frequency.h"

struct v4l2_frequency;
typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;

// A station the emulated radio hears within 50 kHz of its frequency.
struct EmulatedStation {
    Frequency frequency = 0;
    std::uint16_t signal = 0xffff;  // the tuner's 0-65535 scale
    bool stereo = true;
    std::string name;  // RDS station name, up to 8 characters; empty: no RDS
    std::string text;  // RDS radio text, up to 64 characters
    int programmeType = 0;
};

// What kind of radio device to emulate.
struct EmulatedRadioSetup {
    std::string node = "radio0";
    std::string card = "Emulated FM Radio";
    bool radio = true;                  // false: a device without a radio tuner
    bool transmitter = false;           // an FM transmitter: a modulator and no tuner
    std::uint32_t tunerCapability = 0;  // V4L2_TUNER_CAP_LOW or _1HZ choose the unit
    std::uint32_t lowHz = 87'500'000;   // 520'000-1'710'000 for an AM tuner
    std::uint32_t highHz = 108'000'000;
    // The bands VIDIOC_ENUM_FREQ_BANDS lists, as an Si470x lists its three; none: the request
    // is not known, as with most drivers.
    struct Band {
        std::uint32_t lowHz;
        std::uint32_t highHz;
        bool am = false;
    };
    std::vector<Band> bands;
    bool volume = true;  // a volume control of 0-15
    bool mute = true;
    bool deemphasis = false;  // V4L2_CID_TUNE_DEEMPHASIS, 50 or 75 us, as on an Si470x
    bool rds = true;
    bool garbledRds = false;     // reads give bytes that are no RDS blocks
    bool refusesTuning = false;  // S_FREQUENCY fails with EINVAL
    // How long after a tune the tuner reports the station's full signal; before, the signal
    // climbs to it from none.
    std::chrono::milliseconds settling{0};
    // VIDIOC_S_HW_FREQ_SEEK: the tuner stops on a station of at least a quarter of full signal,
    // taking this long for each channel it passes.
    bool hardwareSeek = false;
    std::chrono::milliseconds seekPerChannel{2};
    // RDS blocks come at the broadcast's pace (about 46 a second) from the tune on, rather
    // than as many as a read asks for.
    bool rdsAtBroadcastPace = false;
    bool usb = false;                 // a USB stick: the node sits under its USB device
    std::string serial;               // the stick's serial number, where it has one
    std::optional<int> usbSoundCard;  // the ALSA card of the same USB device (a USB stick too)
    std::vector<EmulatedStation> stations;
};

// One emulated /dev/radioN: umockdev answers its V4L2 ioctls and RDS reads in a thread of its
// own, while the code under test opens the node through libc (it must run with
// libumockdev-preload.so in LD_PRELOAD).
class EmulatedRadio {
public:
    EmulatedRadio(UMockdevTestbed* testbed, EmulatedRadioSetup setup);
    ~EmulatedRadio();

    // The device goes away as a pulled USB stick does: requests fail with ENODEV, the node is
    // gone and udev says "remove". replug() brings the node back and udev says "add".
    void unplug();
    void replug();
    // The stick pulled, but its node not yet removed: it opens with ENODEV, and udev says nothing.
    void unplugKeepingNode();
    // The stick back under another node number (radio1), as udev announces it.
    void replugAs(const std::string& node);
    // The next opens fail with this error: EACCES before udev gives the node its group, EBUSY
    // while another program holds it.
    void refuseOpens(int error, int times);
    // Tunes that fail with ENODEV, while the node still opens and answers the rest.
    void refuseTuningAsGone(bool refuse);
    // Control writes (mute, volume) that fail with EIO and change nothing.
    void refuseControls(bool refuse);
    // A radio that takes long to tune, as some USB radios do while they wait for lock: the
    // tunes from now on are answered only once released, in the order they came.
    void holdTunes();
    void releaseTunes();
    int tunesWaiting() const;
    // A radio that takes long to open, as a USB radio does while it settles: the opens from now
    // on return only once released.
    void holdOpens();
    void releaseOpens();
    int opensWaiting() const;
    // The handles on the node that are open now.
    int handlesOpen() const;
    // The error an open of the node gets now, or 0, once opens are no longer held; counts the
    // refusals.
    int openRefusal();

    std::string devicePath() const { return "/dev/" + setup_.node; }
    std::uint64_t tunedHertz() const;
    std::uint32_t tunedUnits() const;
    int volume() const;
    bool muted() const;
    // V4L2_DEEMPHASIS_50_uS or _75_uS, as last set; the audio mode VIDIOC_S_TUNER last set.
    int deemphasis() const;
    std::uint32_t audioMode() const;
    // How often each request was made: ioctls by their number, reads, opens, and all of them.
    int requests(unsigned long code) const;
    // Hardware seeks that found a station, and those that found none.
    int seeksFound() const;
    int seeksEmpty() const;
    int reads() const;
    int opens() const;
    int totalRequests() const;

private:
    static int onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self);
    static int onRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self);
    bool answer(UMockdevIoctlClient* client);
    bool answerRead(UMockdevIoctlClient* client);
    const EmulatedStation* heard() const;
    const EmulatedStation* heardAt(std::uint64_t hertz) const;
    int tuneTo(const v4l2_frequency& frequency);
    void answerHeldTunes();
    bool startSeek(UMockdevIoctlClient* client);
    void endSeek(std::optional<std::uint32_t> units, UMockdevIoctlClient* client);
    struct PendingSeek;
    std::uint32_t unitsFor(std::uint64_t hertz) const;
    std::uint64_t hertzFor(std::uint32_t units) const;
    void writeNode();
    void addNode();
    void announce(const char* action);
    std::vector<std::uint8_t> nextRdsBlocks(std::size_t count);

    UMockdevTestbed* testbed_;
    UMockdevIoctlBase* handler_;
    EmulatedRadioSetup setup_;
    std::string nodeFile_;
    std::string parent_;   // sysfs path of the USB interface, or empty
    std::string syspath_;  // sysfs path of the radio node's device

    mutable std::mutex mutex_;
    std::condition_variable opensReleased_;
    bool opensHeld_ = false;
    int opensWaiting_ = 0;
    bool unplugged_ = false;
    bool tuningGone_ = false;
    bool controlsRefused_ = false;
    int refusedError_ = 0;
    int refusals_ = 0;
    std::uint32_t units_ = 0;
    std::chrono::steady_clock::time_point tunedAt_;
    int volume_ = 7;
    bool muted_ = true;
    int deemphasis_ = 1;  // V4L2_DEEMPHASIS_50_uS, the Si470x's default
    std::uint32_t audioMode_ = 1;  // V4L2_TUNER_MODE_STEREO
    std::size_t rdsCursor_ = 0;
    void* seeking_ = nullptr;  // the GSource that ends a seek under way
    std::map<unsigned long, int> requests_;
    int reads_ = 0;
    int seeksFound_ = 0;
    int seeksEmpty_ = 0;
    int opens_ = 0;
    bool tunesHeld_ = false;
    std::vector<UMockdevIoctlClient*> heldTunes_;
    void* answering_ = nullptr;  // the GMainContext umockdev answers on
};

// A umockdev test bed with its emulated radios; one per process.
class RadioTestbed {
public:
    RadioTestbed();
    ~RadioTestbed();
    EmulatedRadio& add(EmulatedRadioSetup setup);
    std::string root() const;

private:
    UMockdevTestbed* testbed_;
    std::vector<std::unique_ptr<EmulatedRadio>> radios_;
};
