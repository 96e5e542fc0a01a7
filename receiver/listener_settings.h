#pragma once

#include <string>
#include <vector>

#include "receiver/band_choices.h"

// The listener's own settings for whichever receiver is in use, saved in the profile and applied
// at once. A setter returns what the user should be told: empty when done, else why not (the
// receiver cannot, the profile could not be written); a refused setting is not saved.
class ListenerSettings {
public:
    virtual ~ListenerSettings() = default;

    // 50 or 75: the band plan's unless the listener chose.
    virtual int deemphasisMicroseconds() const = 0;
    virtual std::string setDeemphasis(int microseconds) = 0;
    virtual bool forcedMono() const = 0;
    virtual std::string setForcedMono(bool mono) = 0;

    // What the present receiver lets the listener change.
    virtual bool deemphasisOffered() const = 0;
    virtual bool forcedMonoOffered() const = 0;
    // The bands the present receiver covers; fewer than two leave nothing to choose.
    virtual std::vector<BandChoice> bandsOffered() const = 0;
    // The band the present receiver tunes: the chosen one where it covers it.
    virtual Band band() const = 0;
    virtual std::string chooseBand(const std::string& name) = 0;
};
