/*
 * Turns a programme type number into its name by using it as the index into a fixed table, so the
 * order of the entries is the mapping: 10 gives "Pop music".
 */
#include "ui/qt/programme_types.h"

#include <array>

namespace {

// Type 0 is "no programme type": nothing to show.
constexpr std::array<const char*, 32> NAMES = {
    "",
    "News",
    "Current affairs",
    "Information",
    "Sport",
    "Education",
    "Drama",
    "Culture",
    "Science",
    "Varied",
    "Pop music",
    "Rock music",
    "Easy listening",
    "Light classical",
    "Serious classical",
    "Other music",
    "Weather",
    "Finance",
    "Children's programmes",
    "Social affairs",
    "Religion",
    "Phone-in",
    "Travel",
    "Leisure",
    "Jazz music",
    "Country music",
    "National music",
    "Oldies music",
    "Folk music",
    "Documentary",
    "Alarm test",
    "Alarm",
};

}  // namespace

QString programmeTypeName(int programmeType) {
    // Checked before the cast below, which would turn -1 into a huge index. Numbers from 32 up
    // give a null string.
    if (programmeType < 0 || programmeType >= static_cast<int>(NAMES.size())) {
        return {};
    }
    return QString::fromLatin1(NAMES[static_cast<std::size_t>(programmeType)]);
}
