/*
 * Loads the listener's de-emphasis, mono and band choices from the profile once, then answers from
 * memory. A setter checks the request against the present receiver's capabilities, updates the
 * member and, for de-emphasis and mono, the receiver, and writes the profile last. applyTo()
 * carries the same members over to another receiver.
 */
#include "shell/listener_choices.h"

#include <cstdint>

#include "receiver/quoted_text.h"
#include "receiver/receiver_switch.h"
#include "shell/default_deemphasis.h"
#include "shell/profile_store.h"

namespace {

constexpr char APPLICATION[] = "KXTUNE";
constexpr char DEEMPHASIS_KEY[] = "DEEMPHASIS";
constexpr char MONO_KEY[] = "MONO";
constexpr char BAND_KEY[] = "BAND";
// The room offered to readData() at load. chooseBand() does not check a name's length against it,
// so a longer band name needs a larger value here.
constexpr std::size_t LONGEST_BAND_NAME = 16;

}  // namespace

ListenerChoices::ListenerChoices(ProfileStore& profile, const std::string& territory,
                                 ReceiverSwitch& receivers)
    : profile_(profile),
      receivers_(receivers),
      deemphasis_(defaultDeemphasisMicroseconds(territory)) {
    const ProfileValues& saved = profile_.reader();
    std::uint8_t microseconds = 0;
    // Only a single byte of 50 or 75 replaces the territory's default set above.
    if (saved.readData(APPLICATION, DEEMPHASIS_KEY, &microseconds, 1) == 1u &&
        (microseconds == 50 || microseconds == 75)) {
        deemphasis_ = microseconds;
    }
    std::uint8_t mono = 0;
    mono_ = saved.readData(APPLICATION, MONO_KEY, &mono, 1) == 1u && mono == 1;
    std::string band(LONGEST_BAND_NAME, '\0');
    // The name is stored without a terminator, so the length read sets its size; with nothing read
    // it becomes empty.
    band.resize(saved.readData(APPLICATION, BAND_KEY, band.data(), band.size()).value_or(0));
    band_ = band;
}

void ListenerChoices::applyTo(Receiver& receiver) const {
    ReceiverCapabilities capabilities = receiver.capabilities();
    // A receiver without the capability is left alone, while the choice stays in memory for the
    // next one.
    if (capabilities.deemphasis) {
        receiver.setDeemphasis(deemphasis_ * 1e-6);
    }
    if (capabilities.forcedMono) {
        receiver.setForcedMono(mono_);
    }
}

std::string ListenerChoices::cannot(const std::string& what) const {
    return receivers_.current().displayName() + " cannot " + what + ".";
}

std::string ListenerChoices::save(const char* key, std::vector<std::uint8_t> value) {
    ProfileEntry entry{key, std::move(value)};
    return profile_.writeEntries(APPLICATION, {&entry, 1});
}

bool ListenerChoices::deemphasisOffered() const {
    return receivers_.current().capabilities().deemphasis;
}

bool ListenerChoices::forcedMonoOffered() const {
    return receivers_.current().capabilities().forcedMono;
}

std::string ListenerChoices::setDeemphasis(int microseconds) {
    if (microseconds != 50 && microseconds != 75) {
        return "The de-emphasis is 50 or 75 microseconds.";
    }
    if (!deemphasisOffered()) {
        return cannot("change its de-emphasis");
    }
    // Set before saving, so the choice holds for this run whatever the write returns.
    deemphasis_ = microseconds;
    receivers_.current().setDeemphasis(microseconds * 1e-6);
    return save(DEEMPHASIS_KEY, {static_cast<std::uint8_t>(microseconds)});
}

std::string ListenerChoices::setForcedMono(bool mono) {
    if (!forcedMonoOffered()) {
        return cannot("switch between mono and stereo");
    }
    mono_ = mono;
    receivers_.current().setForcedMono(mono);
    return save(MONO_KEY, {static_cast<std::uint8_t>(mono ? 1 : 0)});
}

std::vector<BandChoice> ListenerChoices::bandsOffered() const {
    return bandsCovered(receivers_.current().capabilities().ranges);
}

// The name is resolved against the present receiver's ranges at each call, so band_ may name a
// band this receiver does not cover.
Band ListenerChoices::band() const {
    return bandChosen(receivers_.current().capabilities().ranges, band_);
}

// Accepts only an exact name from bandsOffered(); a refused name leaves band_ and the profile
// unchanged. The receiver is not called to retune here.
std::string ListenerChoices::chooseBand(const std::string& name) {
    for (const BandChoice& choice : bandsOffered()) {
        if (name == choice.name) {
            band_ = name;
            return save(BAND_KEY, {name.begin(), name.end()});
        }
    }
    return cannot("tune the band " + ::quoted(name));
}
