#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "receiver/band.h"
#include "receiver/receiver.h"
#include "v4l2/reopen_backoff.h"
#include "v4l2/tuner_units.h"

class HardwareSeek;
class RadioPresence;
class RdsReader;
struct v4l2_tuner;

// Signal at or above this share of the tuner's full scale (0-65535) counts as a station: a
// quarter, about 19 dBuV on the Si470x sticks, which report 0-75 dBuV over the scale. Drivers
// that only know "station or not" report 0 or the full scale, on either side of it.
inline constexpr std::uint16_t SIGNAL_THRESHOLD = 0x4000;

// USB tuners report a new frequency's signal some 100 ms after the tune, climbing to it; the
// most a scan waits for it, with room to spare.
inline constexpr std::chrono::milliseconds SIGNAL_SETTLING{200};

// A V4L2 radio device (/dev/radioN): tuner 0 through the V4L2 ioctls, RDS through read().
// A tune is one VIDIOC_S_FREQUENCY; a status read one VIDIOC_G_TUNER and, where the device
// has RDS, one read() that never blocks. A device that goes away (a USB stick pulled) reports
// no signal and is taken again, tuned and at its volume, once udev says it is back, under
// whatever node number it then has.
class V4l2Radio final : public Receiver {
public:
    explicit V4l2Radio(std::string path, std::string name = {});
    ~V4l2Radio() override;

    std::string open() override;
    // Mutes the radio before giving it back, so that its sound stops with the tuner.
    void close() override;
    void tuneTo(Frequency frequency) override;
    void setVolume(std::uint8_t level) override;
    std::uint8_t readStatus() override;
    std::optional<int> signalStrength() const override { return signalPercent_; }
    std::string_view stationName() const override;
    std::string_view radioText() const override;
    int programmeType() const override;
    bool canMute() const override { return hasMute_; }
    std::optional<bool> mutedHeld() const override { return muted_; }
    std::optional<std::uint8_t> volumeHeld() const override;
    ReceiverCapabilities capabilities() const override;
    // What the radio at `path` may offer, told without asking the device: the whole FM range,
    // its volume and mute, de-emphasis and mono (kept until it is open, and applied where it
    // has them), and whether udev lists a sound card with it.
    static ReceiverCapabilities capabilitiesBeforeOpen(const std::string& path);
    void setMuted(bool muted) override;
    // V4L2_CID_TUNE_DEEMPHASIS where the device has it; forced mono as the tuner's audio mode.
    void setDeemphasis(double seconds) override;
    void setForcedMono(bool mono) override;
    std::string displayName() const override { return name_; }
    std::string deviceNode() const override { return path_; }
    std::string takeProblem() override;
    // With VIDIOC_S_HW_FREQ_SEEK on a thread of its own; a tune meanwhile leaves the seek to end
    // by itself, and the tuner is put back on the tuned frequency when it has.
    void startSeek(bool upward, const Band& band, bool wrapAround) override;
    std::optional<Frequency> seekEnded() override;
    // The device's own seek from station to station where it has one, else settled steps over
    // every channel; the RDS name read at each station.
    std::unique_ptr<BandSurvey> surveyBand(const Band& band) override;

    const std::string& path() const { return path_; }

private:
    std::string take();
    // A node that would not open: tried again later while it may still come.
    void notTaken(const std::string& problem);
    void watchPresence();
    // Whether the device is open now, taking it again when it is due.
    bool present();
    void release();
    void queryControls();
    std::vector<TuningRange> fmRanges(int fd, const v4l2_tuner& tuner) const;
    TuningRange rangeOf(std::uint32_t low, std::uint32_t high) const;
    // False when the device refused; a refusal is told once, with what stays as it was.
    bool setControl(std::uint32_t id, std::int32_t value, const char* refusal, const char* outcome);
    bool setAudioMode(bool mono);
    void refused(int error, const char* refusal, const char* outcome);
    void applyListening();
    void readRds();
    // The device went away: let it go, say so once, and look for it again.
    void failed();
    void tell(std::string problem);
    void finishAbandonedSeek();

    std::string path_;
    std::string name_;
    int fd_ = -1;
    int openError_ = 0;
    std::unique_ptr<RadioPresence> presence_;
    ReopenBackoff backoff_;
    bool awayTold_ = false;  // one message per time it goes, and one when it is back

    TunerUnit unit_ = TunerUnit::sixtyTwoAndAHalfKilohertz;
    std::uint32_t rangeLow_ = 0;
    std::uint32_t rangeHigh_ = 0;
    std::vector<TuningRange> ranges_;
    bool hardwareSeek_ = false;
    bool hasVolume_ = false;
    std::int32_t volumeMin_ = 0;
    std::int32_t volumeMax_ = 0;
    std::int32_t volumeStep_ = 1;
    bool hasMute_ = false;
    bool muted_ = false;
    bool hasDeemphasis_ = false;
    bool stereoTuner_ = false;
    bool soundCard_ = false;  // its USB device carries a sound card, whose sound kxtune plays

    // What the user asked for, applied again when the device comes back.
    std::optional<Frequency> frequency_;
    std::optional<std::uint8_t> level_;
    std::optional<double> deemphasisSeconds_;
    bool forcedMono_ = false;
    bool outOfRange_ = false;
    std::optional<int> signalPercent_;

    std::unique_ptr<HardwareSeek> seek_;
    std::unique_ptr<HardwareSeek> abandonedSeek_;
    Band seekBand_{};

    std::unique_ptr<RdsReader> rds_;
    bool dropStaleRds_ = false;

    std::string problem_;
    bool refusalTold_ = false;
    bool controlRefusalTold_ = false;
    bool seekRefusalTold_ = false;
    bool garbledRdsTold_ = false;
};
