#pragma once

#include <functional>
#include <string>
#include <vector>

#include "receiver/listener_settings.h"
#include "receiver/receiver.h"

// A receiver the menu can offer: its choice as KXTUNE_CARD would name it, and its label.
struct ReceiverOffer {
    std::string choice;
    std::string label;
};

// What the window and the bus may do with the receivers without knowing their kinds: list
// them, switch between them, and play a radio's own sound or not.
class ReceiverSwitch {
public:
    virtual ~ReceiverSwitch() = default;

    virtual Receiver& current() = 0;
    virtual const std::string& currentChoice() const = 0;
    virtual std::vector<ReceiverOffer> offers() const = 0;
    // `changed` is called, from any thread, whenever offers() would answer otherwise (a stick on
    // the network found or gone); empty: no one is told.
    virtual void watchOffers(std::function<void()> /*changed*/) {}
    // Closes the present receiver, opens the chosen one and saves the choice. Returns what the
    // user should be told.
    virtual std::string switchTo(const std::string& choice) = 0;

    // Whether a radio's own sound device is played; saved.
    virtual bool soundPlayed() const = 0;
    virtual std::string setSoundPlayed(bool played) = 0;
    // Whether that setting does anything for the present receiver: only a radio whose sound
    // kxtune plays from a sound device of its own.
    virtual bool soundChoiceApplies() const { return false; }
    // The radio's sound is to be played but does not play yet: the radio is held muted.
    virtual bool soundAwaited() const { return false; }

    // The listener's settings for the present receiver; null where there are none to change.
    virtual ListenerSettings* listenerSettings() { return nullptr; }

    // The sound kxtune plays for the present receiver, whichever kind makes it; null where
    // kxtune plays none.
    virtual PlayedSound* playedSound() = 0;
};
