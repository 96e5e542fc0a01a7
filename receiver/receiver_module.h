#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "receiver/receiver.h"
#include "receiver/receiver_sound.h"
#include "receiver/stick_correction.h"

// A receiver a module found: what follows "kind:" in its choice, and its label for the menu.
struct FoundReceiver {
    std::string argument;
    std::string label;
};

// What start-up hands every receiver it makes, read from the saved settings and the environment.
struct ReceiverSettings {
    double deemphasisSeconds = 50e-6;
    std::optional<std::string> stations;  // KXTUNE_VIRTUAL_STATIONS, for the synthetic band
    StickCorrections corrections;         // applied to a stick at its next open
};

// One kind of receiver beyond the card, with the libraries it needs, in a library of its own
// that start-up loads only when that kind is used.
struct ReceiverModule {
    std::function<std::vector<FoundReceiver>()> find;
    // `kind` is the choice's first word ("v4l2", "sdr", "virtual-sdr"), `argument` what follows
    // its colon, empty for the first one found.
    std::function<std::unique_ptr<Receiver>(const std::string& kind, const std::string& argument,
                                            const ReceiverSettings& settings)>
        make;
    // The receiver's sound where kxtune plays it apart from the receiver; null when there is
    // none, the reason in `problem` when it cannot be played. Empty for kinds that play their own.
    std::function<std::unique_ptr<ReceiverSound>(const Receiver&, std::string& problem)> playSound;
    // Where some receivers are found slowly (sticks served on the network), find() answers with
    // those known so far and looks again meanwhile. `changed` is called, from another thread,
    // whenever find() would answer otherwise; empty: no one is told. Null for kinds that find
    // everything at once.
    std::function<void(std::function<void()> changed)> watch = nullptr;
    // Called before the program ends, where the module works on threads of its own that the end
    // of the process would cut short: a search inside libraries it takes away, a radio's close
    // that mutes it. Bounded, so that a hung device cannot keep the process alive. Null where
    // nothing runs so.
    std::function<void()> finish = nullptr;
};

// The one function a module library exports; it returns the module, which lives as long as the
// process.
inline constexpr char RECEIVER_MODULE_ENTRY[] = "kxtuneReceiverModule";
using ReceiverModuleEntry = const ReceiverModule* (*)();
