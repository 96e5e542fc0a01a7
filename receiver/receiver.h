#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "receiver/band_survey.h"
#include "receiver/frequency.h"
#include "receiver/receiver_capabilities.h"
#include "receiver/stick_correction.h"

class PlayedSound;
struct Band;

// Bits of the status a receiver reports, as the card's status byte carries them.
inline constexpr std::uint8_t STATUS_MONO = 0x01;       // no stereo reception
inline constexpr std::uint8_t STATUS_NO_SIGNAL = 0x02;  // no station

// An FM receiver as the tuner drives it: the card at its port, a V4L2 radio device, an SDR
// stick. Every call comes from the window's one thread and returns as soon as the device has
// answered; none of them throws.
class Receiver {
public:
    virtual ~Receiver() = default;

    // Takes the device. Returns what the user should be told, empty when all is well. A receiver
    // that could not be taken still accepts every call and reports no signal.
    virtual std::string open() = 0;
    // Gives the device back; nothing is sent to it afterwards.
    virtual void close() = 0;
    // Whether open() is still taking the device off the window's thread, as a slow USB radio
    // needs. Meanwhile nothing is measured and capabilities() tells what the receiver may
    // offer; once it is done the window asks again, and a failed open is told by takeProblem().
    virtual bool opening() const { return false; }

    virtual void tuneTo(Frequency frequency) = 0;
    // Levels 0-3 from the slider; anything above acts as 3.
    virtual void setVolume(std::uint8_t level) = 0;
    // STATUS_MONO and STATUS_NO_SIGNAL, with whatever other bits the device gives.
    virtual std::uint8_t readStatus() = 0;

    // Whether the last readStatus, and the signal and RDS read with it, tell of the frequency
    // tuned now: a receiver that asks its device off the window's thread may have no answer for
    // it yet, and then reports nothing heard.
    virtual bool statusCurrent() const { return true; }

    // Signal strength in percent at the last readStatus, where the receiver measures one.
    virtual std::optional<int> signalStrength() const { return std::nullopt; }
    // The same measure in the receiver's own unit; by default the strength in percent.
    virtual std::optional<SignalMeasure> signalMeasure() const {
        std::optional<int> percent = signalStrength();
        if (!percent) {
            return std::nullopt;
        }
        return SignalMeasure{static_cast<double>(*percent), 100, "%"};
    }
    // RDS station name and radio text received since the last tune; empty when there are none.
    // Valid until the next call that reaches the device.
    virtual std::string_view stationName() const { return {}; }
    virtual std::string_view radioText() const { return {}; }
    // The RDS programme type (0-31) received since the last tune; -1 while there is none.
    virtual int programmeType() const { return -1; }

    // What it can do; asked once after open. By default: the card's band, device volume levels.
    virtual ReceiverCapabilities capabilities() const {
        return {.ranges = {{8750, 10800}}, .mute = canMute()};
    }

    virtual bool canMute() const { return false; }
    virtual void setMuted(bool) {}
    // What the device really holds where it can refuse a write, so the window shows the truth;
    // while a write still waits for the device, what was asked.
    virtual std::optional<bool> mutedHeld() const { return std::nullopt; }
    virtual std::optional<std::uint8_t> volumeHeld() const { return std::nullopt; }

    // The listener's settings, applied at once where capabilities() offers them and ignored
    // elsewhere; a device that refuses says so once through takeProblem().
    virtual void setDeemphasis(double /*seconds*/) {}
    virtual void setForcedMono(bool) {}

    // The receiver's name for the window title and the receiver menu.
    virtual std::string displayName() const = 0;
    // The device node it drives (/dev/radioN), empty where it drives none: its choice in the
    // menu and the sound card that carries its sound follow the node.
    virtual std::string deviceNode() const { return {}; }

    // Something that went wrong since the last call and that the user should hear of once
    // (the device went away, a frequency was refused); empty when there is nothing new.
    virtual std::string takeProblem() { return {}; }

    // A survey of `band` done the receiver's own way (a spectrum at once, the device's own seek);
    // null where stepping the tuner through the band is the only way.
    virtual std::unique_ptr<BandSurvey> surveyBand(const Band&) { return nullptr; }

    // Starts the device's own search for the next station up or down from the frequency tuned
    // now, on the band's grid (where capabilities().hardwareSeek), going round at the ends of its
    // range when `wrapAround`. Returns at once.
    virtual void startSeek(bool /*upward*/, const Band&, bool /*wrapAround*/) {}
    // How the seek ended: nothing while it goes on; the channel it stopped on, 0 when it found
    // none (the tuner is then back where it was).
    virtual std::optional<Frequency> seekEnded() { return Frequency{0}; }

    // The stick's frequency error as learnt so far, for start-up to keep for its next open;
    // nothing where the receiver learns none or has not heard enough yet.
    virtual std::optional<StickCorrection> learntCorrection() const { return std::nullopt; }

    // The sound kxtune plays for it, where the receiver itself makes the sound; null otherwise.
    virtual PlayedSound* playedSound() { return nullptr; }
};
