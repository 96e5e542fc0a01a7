/*
 * Keeps the latest non-empty name per frequency.
 */
#include "ui/qt/heard_station_names.h"

bool HeardStationNames::remember(Frequency frequency, std::string_view name) {
    if (name.empty()) {
        return false;
    }
    std::string& known = names_[frequency];
    if (known == name) {
        return false;
    }
    known = name;
    return true;
}

// The view points into the map's own string, so a later remember() at this frequency can leave it
// dangling.
std::string_view HeardStationNames::at(Frequency frequency) const {
    auto found = names_.find(frequency);
    return found == names_.end() ? std::string_view() : std::string_view(found->second);
}
