#pragma once

#include <map>
#include <string>
#include <string_view>

#include "receiver/frequency.h"

// The RDS names heard at each frequency, so that a preset can say which station it holds. Kept
// for this session only: the profile has no place for them yet.
class HeardStationNames {
public:
    // Returns whether the name at the frequency is new.
    bool remember(Frequency frequency, std::string_view name);
    // Empty where none was heard.
    std::string_view at(Frequency frequency) const;

private:
    std::map<Frequency, std::string> names_;
};
