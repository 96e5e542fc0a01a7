#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "card/port_backends.h"
#include "receiver/receiver.h"
#include "receiver/receiver_switch.h"
#include "v4l2/radio_devices.h"
#include "sdr/sdr_devices.h"

class PortDriver;
class ProfileStore;
#include "receiver/receiver_sound.h"

// Where receivers are looked for: the environment and the radio devices present.
struct ReceiverSources {
    PortEnvironment environment;  // KXTUNE_CARD names the receiver to drive
    std::function<std::vector<RadioDevice>()> findRadios = [] {
        return std::vector<RadioDevice>{};
    };
    // Plays the sound of a radio whose sound is a device of its own: null when there is none
    // to play, the reason in the text when it cannot be played.
    std::function<std::unique_ptr<ReceiverSound>(const Receiver&, std::string&)> playSound;
    std::function<std::vector<SdrDevice>()> findSdrs = [] { return std::vector<SdrDevice>{}; };
};

// The receiver of the day and the others it can be exchanged for. Each has a choice, the text
// that KXTUNE_CARD, the saved choice and the receiver menu use alike: "hardware" (the card at
// its port), "virtual" (the virtual card), "v4l2" (the first radio device), "v4l2:/dev/radioN",
// "sdr" (the first SDR), "sdr:<SoapySDR arguments>", "virtual-sdr" (the synthetic band).
//
// Without KXTUNE_CARD the user's saved choice is taken; without one, the card when its port
// can be reached, else the first radio device, else the first SDR, else the card with its
// access problem.
class ReceiverChoice final : public ReceiverSwitch {
public:
    // `cardDriver` is the backend that KXTUNE_CARD chose for the card at start-up, while the
    // port could still be taken; it outlives this object.
    ReceiverChoice(PortDriver& cardDriver, std::uint16_t cardPort, ProfileStore& profile,
                   ReceiverSources sources);
    ~ReceiverChoice() override;

    // Chooses and opens the first receiver. Returns what the user should be told.
    std::string openFirst();
    Receiver& current() override { return *current_; }
    const std::string& currentChoice() const override { return choice_; }

    // The card at its port, each radio device present, each SDR, the virtual card and band.
    std::vector<ReceiverOffer> offers() const override;
    std::string switchTo(const std::string& choice) override;
    void closeCurrent();

    bool soundPlayed() const override { return soundPlayed_; }
    std::string setSoundPlayed(bool played) override;

    // The valid values of KXTUNE_CARD, for messages.
    static std::string validChoices();

private:
    struct Made;
    Made make(const std::string& choice) const;
    std::string take(Made made, const std::string& choice);
    std::string savedChoice() const;
    // Starts or stops the present receiver's sound as the setting says; returns a problem.
    std::string followSound();

    PortDriver& cardDriver_;
    std::uint16_t cardPort_;
    ProfileStore& profile_;
    ReceiverSources sources_;
    std::string cardDriverKind_;

    std::unique_ptr<PortDriver> ownDriver_;
    std::unique_ptr<Receiver> current_;
    std::string choice_;
    bool soundPlayed_ = true;
    std::unique_ptr<ReceiverSound> sound_;
};
