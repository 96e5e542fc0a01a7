/*
 * Turns a choice text such as "v4l2:/dev/radio0" into the receiver in use, and opens, replaces,
 * mutes and remembers it. A table row picks the maker for the text; make() builds the receiver,
 * with a card driver where it needs its own, and take() closes the old one before opening the new.
 * An unknown name or a module that cannot be loaded still yields a RadioCard, on an
 * UnavailablePort, so take() has a receiver to work with. Modules that made or searched for
 * receivers are noted in used_, and finish() ends them after the current receiver is closed.
 */
#include "shell/receiver_choice.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include "card/hardware_port.h"
#include "card/radio_card.h"
#include "card/unavailable_port.h"
#include "receiver/quoted_text.h"
#include "shell/profile_store.h"
#include "shell/saved_corrections.h"

namespace {

constexpr char APPLICATION[] = "KXTUNE";
constexpr char RECEIVER_KEY[] = "RECEIVER";
// Saved only where it applies: the earlier SOUND entry was saved for receivers it did nothing
// for, and would silence a USB radio used later.
constexpr char SOUND_KEY[] = "RADIO_SOUND";
constexpr std::size_t LONGEST_CHOICE = 4096;

// These names also start the choices saved in the profile: after a rename, savedChoice() would
// drop an entry saved under the old name.
constexpr char HARDWARE[] = "hardware";
constexpr char VIRTUAL[] = "virtual";
constexpr char V4L2[] = "v4l2";
constexpr char SDR[] = "sdr";
constexpr char VIRTUAL_SDR[] = "virtual-sdr";

std::string kindOf(const std::string& choice) {
    return choice.substr(0, choice.find(':'));
}

// Only the first colon splits, so "sdr:a:b" has the argument "a:b".
std::string argumentOf(const std::string& choice) {
    std::size_t colon = choice.find(':');
    return colon == std::string::npos ? std::string() : choice.substr(colon + 1);
}

// What a kind of receiver needs to be made.
struct MakeContext {
    PortDriver& cardDriver;  // taken at start-up for the kind KXTUNE_CARD named
    const std::string& cardDriverKind;
    std::uint16_t cardPort;
    const ReceiverSources& sources;
    double deemphasisSeconds;
    StickCorrections corrections;
    std::vector<const ReceiverModule*>& used;
};

void keepOnce(std::vector<const ReceiverModule*>& modules, const ReceiverModule* module) {
    if (std::find(modules.begin(), modules.end(), module) == modules.end()) {
        modules.push_back(module);
    }
}

// A receiver, and the card backend it drives when it owns one.
using Made = std::pair<std::unique_ptr<PortDriver>, std::unique_ptr<Receiver>>;

// The start-up driver is borrowed when it is of this kind, and `first` then stays null. Otherwise
// the card gets a driver of its own: with KXTUNE_CARD at "sdr", neither "hardware" nor "virtual"
// matches, so both do.
Made makeCard(const MakeContext& context, const std::string& kind, const std::string&) {
    Made made;
    PortDriver* driver = &context.cardDriver;
    if (kind != context.cardDriverKind) {
        PortEnvironment environment = context.sources.environment;
        environment.card = kind;
        // Chosen in the menu, to which a refusal points back.
        made.first = choosePortDriver(environment, context.cardPort, CardChooser::program);
        driver = made.first.get();
    }
    made.second = std::make_unique<RadioCard>(*driver, context.cardPort);
    return made;
}

// The module that makes a kind of receiver beyond the card.
const char* moduleOf(const std::string& kind) {
    // Null for the card kinds, which soundModule() takes to mean that no module can play their
    // sound.
    return kind == V4L2 ? V4L2 : kind == SDR || kind == VIRTUAL_SDR ? SDR : nullptr;
}

// A kind whose module cannot be loaded leaves the window running without a receiver, saying why.
Made makeFromModule(const MakeContext& context, const std::string& kind,
                    const std::string& argument) {
    std::string problem;
    const ReceiverModule* module = context.sources.module(moduleOf(kind), problem);
    if (!module) {
        Made made{std::make_unique<UnavailablePort>(problem), nullptr};
        made.second = std::make_unique<RadioCard>(*made.first, context.cardPort);
        return made;
    }
    keepOnce(context.used, module);
    ReceiverSettings settings{context.deemphasisSeconds, context.sources.environment.stations,
                              context.corrections};
    return {nullptr, module->make(kind, argument, settings)};
}

// Every kind of receiver, by the name that starts its choice. A kind that takes an argument
// after a colon accepts it when it begins with `argumentPrefix`.
struct ReceiverKind {
    const char* name;
    const char* argumentPrefix;  // null: the name stands alone
    const char* argumentForm;    // how the list of valid values shows the name with an argument
    Made (*make)(const MakeContext&, const std::string& kind, const std::string& argument);
};

constexpr ReceiverKind receiverKinds[] = {
    {HARDWARE, nullptr, nullptr, makeCard},
    {VIRTUAL, nullptr, nullptr, makeCard},
    {V4L2, "/dev/", "v4l2:/dev/radioN", makeFromModule},
    {SDR, "", "sdr:<SoapySDR arguments>", makeFromModule},
    {VIRTUAL_SDR, nullptr, nullptr, makeFromModule},
};

const ReceiverKind* kindFor(const std::string& choice) {
    for (const ReceiverKind& kind : receiverKinds) {
        if (choice == kind.name) {
            return &kind;
        }
        // "v4l2:/dev/radio1" passes and "v4l2:radio1" does not; the empty prefix of "sdr" lets any
        // argument through. A null prefix refuses "virtual:x".
        if (kind.argumentPrefix && kindOf(choice) == kind.name &&
            argumentOf(choice).rfind(kind.argumentPrefix, 0) == 0) {
            return &kind;
        }
    }
    return nullptr;
}

std::string joined(const std::string& first, const std::string& second) {
    return first.empty() ? second : second.empty() ? first : first + "\n\n" + second;
}

std::string portText(std::uint16_t port) {
    // The longest text, "0xffff", takes seven bytes with its zero.
    char text[8];
    std::snprintf(text, sizeof text, "0x%x", port);
    return text;
}

}  // namespace

// The receiver is declared last and so destroyed first, while the driver it may run on still
// exists. A null driver means that the receiver uses the start-up driver or needs none.
struct ReceiverChoice::Made {
    std::unique_ptr<PortDriver> driver;
    std::unique_ptr<Receiver> receiver;
};

// The later initialisers read sources_, because the parameter has been moved from by then;
// sources_ must therefore stay declared before cardDriverKind_ and listener_ in the class.
ReceiverChoice::ReceiverChoice(PortDriver& cardDriver, std::uint16_t cardPort,
                               ProfileStore& profile, ReceiverSources sources)
    : cardDriver_(cardDriver),
      cardPort_(cardPort),
      profile_(profile),
      sources_(std::move(sources)),
      cardDriverKind_(sources_.environment.card.value_or("").empty() ? HARDWARE
                                                                     : *sources_.environment.card),
      listener_(profile, sources_.territory, *this) {
    // Sound is on by default: without a stored entry readData() leaves this 1 untouched.
    std::uint8_t sound = 1;
    profile_.reader().readData(APPLICATION, SOUND_KEY, &sound, 1);
    soundPlayed_ = sound != 0;
}

ReceiverChoice::~ReceiverChoice() {
    // Watched modules get an empty function in place of the callback before they are finished.
    watchOffers({});
    finish();
}

void ReceiverChoice::finish() {
    closeCurrent();
    for (const ReceiverModule* module : used_) {
        if (module->finish) {
            module->finish();
        }
    }
}

std::string ReceiverChoice::validChoices() {
    std::vector<std::string> forms;
    for (const ReceiverKind& kind : receiverKinds) {
        forms.push_back(kind.name);
        if (kind.argumentForm) {
            forms.push_back(kind.argumentForm);
        }
    }
    std::string valid;
    for (std::size_t i = 0; i < forms.size(); ++i) {
        // The last form is joined with " or ", the others with commas: "hardware, virtual, ... or
        // virtual-sdr".
        valid += i == 0 ? "" : i + 1 == forms.size() ? " or " : ", ";
        valid += forms[i];
    }
    return valid;
}

// Builds the receiver without calling its open() and leaves the current one in place; take() does
// the exchange. De-emphasis turns from microseconds into seconds here, so 50 becomes 0.00005.
// Though const, this may add a module to used_.
ReceiverChoice::Made ReceiverChoice::make(const std::string& choice) const {
    MakeContext context{cardDriver_,
                        cardDriverKind_,
                        cardPort_,
                        sources_,
                        listener_.deemphasisMicroseconds() * 1e-6,
                        savedCorrections(profile_),
                        used_};
    const ReceiverKind* kind = kindFor(choice);
    if (!kind) {
        Made made;
        // The text can blame KXTUNE_CARD at start-up because savedChoice() has already dropped a
        // saved choice that names no kind.
        made.driver = std::make_unique<UnavailablePort>("KXTUNE_CARD is " + ::quoted(choice) +
                                                        ", which names no receiver. Valid " +
                                                        "values are " + validChoices() + ".");
        made.receiver = std::make_unique<RadioCard>(*made.driver, cardPort_);
        return made;
    }
    auto [driver, receiver] = kind->make(context, kindOf(choice), argumentOf(choice));
    return {std::move(driver), std::move(receiver)};
}

// The old receiver is closed before the new one opens, so the two never hold one device together.
// A failed open() does not undo the exchange: the new receiver stays current, gets the listener's
// settings, and the problem is returned.
std::string ReceiverChoice::take(Made made, const std::string& choice) {
    closeCurrent();
    ownDriver_ = std::move(made.driver);
    current_ = std::move(made.receiver);
    // "v4l2" stands for whichever radio was first; the menu knows it by its device.
    std::string node = current_->deviceNode();
    choice_ = node.empty() ? choice : std::string(V4L2) + ":" + node;
    std::string problem = current_->open();
    listener_.applyTo(*current_);
    return joined(problem, followSound());
}

std::string ReceiverChoice::savedChoice() const {
    std::string saved(LONGEST_CHOICE, '\0');
    // The reader is a temporary, so its read transaction ends with this statement and cannot hold
    // up a later save.
    std::optional<std::size_t> length =
        profile_.reader().readData(APPLICATION, RECEIVER_KEY, saved.data(), saved.size());
    saved.resize(length.value_or(0));
    // An absent entry gives an empty text, which matches no kind, so it ends like an unknown one
    // and openFirst() goes on to search.
    return kindFor(saved) ? saved : std::string();
}

// A named or saved choice is final, even when it fails to open. Only without one is the card
// tried, then the first V4L2 radio, then the first SDR stick. If neither is found, the card stays
// current and its problem is returned. What the search picks is not saved; switchTo() does that.
std::string ReceiverChoice::openFirst() {
    std::string named = sources_.environment.card.value_or("");
    if (named.empty()) {
        named = savedChoice();
    }
    if (!named.empty()) {
        return take(make(named), named);
    }
    std::string problem = take(make(HARDWARE), HARDWARE);
    if (problem.empty()) {
        return problem;
    }
    for (const char* kind : {V4L2, SDR}) {
        std::vector<FoundReceiver> found = find(kind);
        if (!found.empty()) {
            std::string first = std::string(kind) + ":" + found.front().argument;
            return take(make(first), first);
        }
    }
    return problem;
}

std::vector<ReceiverOffer> ReceiverChoice::offers() const {
    std::vector<ReceiverOffer> offers;
    offers.push_back({HARDWARE, "Norvik/KX FM Radio Card at port " + portText(cardPort_)});
    for (const FoundReceiver& radio : find(V4L2)) {
        offers.push_back(
            {std::string(V4L2) + ":" + radio.argument, radio.label + " (" + radio.argument + ")"});
    }
    for (const FoundReceiver& stick : find(SDR)) {
        offers.push_back({std::string(SDR) + ":" + stick.argument, stick.label});
    }
    offers.push_back({VIRTUAL, "Virtual Norvik/KX FM Radio Card"});
    offers.push_back({VIRTUAL_SDR, "Virtual SDR"});
    return offers;
}

// The choice is saved even when the receiver reports a problem, so the next start tries it again
// unless KXTUNE_CARD names another. The bytes carry no closing zero; savedChoice() goes by their
// length.
std::string ReceiverChoice::switchTo(const std::string& choice) {
    std::string problem = take(make(choice), choice);
    std::vector<std::uint8_t> bytes(choice.begin(), choice.end());
    ProfileEntry entry{RECEIVER_KEY, std::move(bytes)};
    return joined(problem, profile_.writeEntries(APPLICATION, {&entry, 1}));
}

// The order matters: the player was made from the receiver and the receiver may run on the driver,
// so each goes before what it uses. With nothing open this does nothing, so it can be called
// again.
void ReceiverChoice::closeCurrent() {
    sound_.reset();
    if (current_) {
        // Kept for the stick's next open; a correction not written is learnt again.
        if (std::optional<StickCorrection> learnt = current_->learntCorrection()) {
            keepCorrection(profile_, *learnt);
        }
        current_->close();
        current_.reset();
    }
    ownDriver_.reset();
}

std::string ReceiverChoice::setSoundPlayed(bool played) {
    if (!soundChoiceApplies()) {
        return current_->displayName() + " has no sound device of its own for kxtune to play.";
    }
    soundPlayed_ = played;
    ProfileEntry entry{SOUND_KEY, {static_cast<std::uint8_t>(played ? 1 : 0)}};
    return joined(followSound(), profile_.writeEntries(APPLICATION, {&entry, 1}));
}

// The receiver's own sound comes before that of the player made by its module.
PlayedSound* ReceiverChoice::playedSound() {
    if (!current_) {
        return nullptr;
    }
    if (PlayedSound* own = current_->playedSound()) {
        return own;
    }
    return sound_ ? sound_->playedSound() : nullptr;
}

// A module that cannot be loaded just finds nothing, and its reason is dropped. One that loads is
// noted for finish() and is given the callback on the first search only; watchOffers() passes on
// later changes.
std::vector<FoundReceiver> ReceiverChoice::find(const char* kind) const {
    std::string problem;
    const ReceiverModule* module = sources_.module(kind, problem);
    if (!module) {
        return {};
    }
    keepOnce(used_, module);
    if (module->watch && std::find(watched_.begin(), watched_.end(), module) == watched_.end()) {
        watched_.push_back(module);
        module->watch(offersChanged_);
    }
    return module->find();
}

// Only modules already loaded are told: the others have found nothing yet.
void ReceiverChoice::watchOffers(std::function<void()> changed) {
    // Kept as well as passed on, since find() hands it to modules first searched later.
    offersChanged_ = std::move(changed);
    for (const ReceiverModule* module : watched_) {
        module->watch(offersChanged_);
    }
}

const ReceiverModule* ReceiverChoice::soundModule() const {
    std::string toldWhenMade;  // a module that cannot be loaded was told of with its receiver
    const char* kind = moduleOf(kindOf(choice_));
    const ReceiverModule* module = kind ? sources_.module(kind, toldWhenMade) : nullptr;
    return module && module->playSound ? module : nullptr;
}

bool ReceiverChoice::soundChoiceApplies() const {
    return current_ && soundModule() && current_->capabilities().soundPlayed;
}

// Also false when there is no player, so followSound() unmutes the radio after playSound() gave
// none.
bool ReceiverChoice::soundAwaited() const {
    return sound_ && !sound_->playing();
}

// The radio is muted while its sound is being set up, and stays muted until it plays.
std::string ReceiverChoice::followSound() {
    // The old player goes before a new one is made for the same receiver.
    sound_.reset();
    std::string problem;
    if (soundPlayed_ && soundChoiceApplies()) {
        current_->setMuted(true);
        sound_ = soundModule()->playSound(*current_, problem);
        if (!soundAwaited()) {
            current_->setMuted(false);
        }
    }
    return problem;
}
