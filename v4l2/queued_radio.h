#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "receiver/receiver.h"
#include "v4l2/device_thread.h"

class V4l2Radio;

// A V4L2 radio whose device calls run in order on a thread of its own, so that the window never
// waits on a tune or a reading (a USB radio takes 100s of ms to tune). A tune still waiting
// gives way to a later one. Each status read asks for the next reading and answers with the
// last one taken, as long as it was taken after the latest tune: until then the radio reports
// nothing heard, no signal and no RDS, and statusCurrent() is false. Taking and giving back the
// device and the controls, whose refusals the caller hears of at once, wait for their turn.
class QueuedRadio final : public Receiver {
public:
    explicit QueuedRadio(std::unique_ptr<V4l2Radio> radio);
    ~QueuedRadio() override;

    std::string open() override;
    void close() override;
    void tuneTo(Frequency frequency) override;
    void setVolume(std::uint8_t level) override;
    std::uint8_t readStatus() override;
    bool statusCurrent() const override { return current_; }
    std::optional<int> signalStrength() const override { return shown_.signal; }
    std::string_view stationName() const override { return shown_.name; }
    std::string_view radioText() const override { return shown_.text; }
    int programmeType() const override { return shown_.programmeType; }
    ReceiverCapabilities capabilities() const override { return capabilities_; }
    bool canMute() const override { return capabilities_.mute; }
    void setMuted(bool muted) override;
    std::optional<bool> mutedHeld() const override { return mutedHeld_; }
    std::optional<std::uint8_t> volumeHeld() const override { return volumeHeld_; }
    void setDeemphasis(double seconds) override;
    void setForcedMono(bool mono) override;
    std::string displayName() const override { return name_; }
    std::string deviceNode() const override { return node_; }
    std::string takeProblem() override;
    void startSeek(bool upward, const Band& band, bool wrapAround) override;
    std::optional<Frequency> seekEnded() override;
    std::unique_ptr<BandSurvey> surveyBand(const Band& band) override;

private:
    // What a status read of the device told, and after which tune.
    struct Reading {
        std::uint64_t tune = 0;
        std::uint8_t status = STATUS_MONO | STATUS_NO_SIGNAL;
        std::optional<int> signal;
        std::string name;
        std::string text;
        int programmeType = -1;
    };
    struct Device;
    // Runs on the device's thread and returns once it has, with what the radio holds learnt.
    void waitFor(const std::function<void(V4l2Radio&)>& call);
    // The radio is somewhere new once `move` has run: readings before it tell of nothing now.
    void moveThen(std::function<void(V4l2Radio&)> move);
    void learnNames();

    std::shared_ptr<Device> device_;
    DeviceThread thread_;
    ReceiverCapabilities capabilities_;
    std::uint64_t tunes_ = 0;
    std::optional<Frequency> frequency_;
    bool seeking_ = false;
    bool current_ = false;
    Reading shown_;
    std::optional<bool> mutedHeld_;
    std::optional<std::uint8_t> volumeHeld_;
    std::string name_;
    std::string node_;
};
