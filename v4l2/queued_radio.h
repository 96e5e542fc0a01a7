#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "receiver/receiver.h"
#include "v4l2/device_thread.h"

class V4l2Radio;

// A V4L2 radio whose device calls run in order on a thread of its own, so that the window never
// waits on the device (a USB radio takes 100s of ms to tune, and longer to open while it
// settles). A tune or a control write still waiting gives way to a later one of its kind. Each
// status read asks for the next reading and answers with the last one taken, as long as it was
// taken after the latest tune: until then the radio reports nothing heard, no signal and no RDS,
// and statusCurrent() is false. Until the open is done, capabilities() tells what the radio may
// offer; a control shows what was asked until the device has answered, and what it holds once
// it has. A close, too, is left to the thread; the process knows of it until it is done (see
// RadioCloses).
class QueuedRadio final : public Receiver {
public:
    explicit QueuedRadio(std::unique_ptr<V4l2Radio> radio);
    ~QueuedRadio() override;

    std::string open() override;
    void close() override;
    bool opening() const override;
    void tuneTo(Frequency frequency) override;
    void setVolume(std::uint8_t level) override;
    std::uint8_t readStatus() override;
    bool statusCurrent() const override { return current_; }
    std::optional<int> signalStrength() const override { return shown_.signal; }
    std::string_view stationName() const override { return shown_.name; }
    std::string_view radioText() const override { return shown_.text; }
    int programmeType() const override { return shown_.programmeType; }
    ReceiverCapabilities capabilities() const override;
    bool canMute() const override;
    void setMuted(bool muted) override;
    std::optional<bool> mutedHeld() const override;
    std::optional<std::uint8_t> volumeHeld() const override;
    void setDeemphasis(double seconds) override;
    void setForcedMono(bool mono) override;
    std::string displayName() const override;
    std::string deviceNode() const override;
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
    // The radio is somewhere new once `move` has run: readings before it tell of nothing now.
    void moveThen(std::function<void(V4l2Radio&)> move);
    // Writes a control on the thread, in place of an earlier write of it still waiting.
    void write(DeviceThread::Kind kind, std::function<void(V4l2Radio&)> call);
    // Whether the device has answered the latest write of a control; with the mutex held.
    bool answered(DeviceThread::Kind kind) const;

    std::shared_ptr<Device> device_;
    DeviceThread thread_;
    std::uint64_t tunes_ = 0;
    std::optional<Frequency> frequency_;
    bool seeking_ = false;
    bool current_ = false;
    Reading shown_;
    std::map<DeviceThread::Kind, std::uint64_t> writes_;  // of each control, so far
    std::uint8_t volumeAsked_ = 0;
    bool mutedAsked_ = false;
    bool open_ = false;  // asked to open and not yet to close
};
