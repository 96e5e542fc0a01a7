#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "card/port_backends.h"
#include "receiver/receiver.h"
#include "receiver/receiver_module.h"
#include "receiver/receiver_sound.h"
#include "receiver/receiver_switch.h"
#include "shell/listener_choices.h"

class PortDriver;
class ProfileStore;

// Where receivers are looked for: the environment, and the modules of the kinds beyond the card.
struct ReceiverSources {
    PortEnvironment environment;  // KXTUNE_CARD names the receiver to drive
    // The module of a kind ("v4l2", "sdr"), loaded when first asked for; null when it cannot be
    // had, with the reason in `problem`.
    std::function<const ReceiverModule*(const char* kind, std::string& problem)> module =
        [](const char*, std::string& problem) -> const ReceiverModule* {
        problem = "Only the card can be driven here.";
        return nullptr;
    };
    // The two-letter code of the locale's territory, for the band plan's de-emphasis.
    std::string territory;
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
    void watchOffers(std::function<void()> changed) override;
    std::string switchTo(const std::string& choice) override;
    void closeCurrent();
    // Closes the receiver and waits, briefly, for what the modules used still do on threads of
    // their own (a radio's close, a search of the network), as the end of the process would cut
    // it short.
    void finish();

    bool soundPlayed() const override { return soundPlayed_; }
    PlayedSound* playedSound() override;
    std::string setSoundPlayed(bool played) override;
    bool soundChoiceApplies() const override;
    bool soundAwaited() const override;
    ListenerSettings* listenerSettings() override { return &listener_; }

    // The valid values of KXTUNE_CARD, for messages.
    static std::string validChoices();

private:
    struct Made;
    Made make(const std::string& choice) const;
    std::string take(Made made, const std::string& choice);
    std::string savedChoice() const;
    // Starts or stops the present receiver's sound as the setting says; returns a problem.
    std::string followSound();
    // The receivers of a kind present; none when its module cannot be loaded.
    std::vector<FoundReceiver> find(const char* kind) const;
    // The module that plays the present receiver's sound apart from it; null where none does.
    const ReceiverModule* soundModule() const;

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
    ListenerChoices listener_;
    // Told when the receivers offered change, by every module that has found any.
    std::function<void()> offersChanged_;
    mutable std::vector<const ReceiverModule*> watched_;
    // Every module that has found or made receivers, for its finish.
    mutable std::vector<const ReceiverModule*> used_;
};
