#pragma once

#include <string>

#include "receiver/listener_settings.h"

class ProfileStore;
class Receiver;
class ReceiverSwitch;

// The listener's settings kept under the application KXTUNE: DEEMPHASIS (one byte, 50 or 75;
// unsaved, the band plan's for `territory`), MONO (one byte, 1 for forced mono) and BAND (the
// chosen band's name). Each applies to the switch's present receiver at once.
class ListenerChoices final : public ListenerSettings {
public:
    ListenerChoices(ProfileStore& profile, const std::string& territory, ReceiverSwitch& receivers);

    // Hands the settings to a receiver just opened.
    void applyTo(Receiver& receiver) const;

    int deemphasisMicroseconds() const override { return deemphasis_; }
    std::string setDeemphasis(int microseconds) override;
    bool forcedMono() const override { return mono_; }
    std::string setForcedMono(bool mono) override;

    bool deemphasisOffered() const override;
    bool forcedMonoOffered() const override;
    std::vector<BandChoice> bandsOffered() const override;
    Band band() const override;
    std::string chooseBand(const std::string& name) override;

private:
    std::string save(const char* key, std::vector<std::uint8_t> value);
    std::string cannot(const std::string& what) const;

    ProfileStore& profile_;
    ReceiverSwitch& receivers_;
    int deemphasis_;
    bool mono_ = false;
    std::string band_;
};
