/*
 * Gives tests the title and text of two message boxes as inline constants, so that several test
 * files can include them and compare a shown box with the exact wording and spacing.
 */
#pragma once

#include <string>

#include "support/recording_message_boxes.h"

// The messages that loading shows, written out with their blanks counted.
inline const ShownMessage INVALID_VERSION_MESSAGE = {"Information",
                                                     "Read invalid version info. from USER.INI"};

inline const ShownMessage NEWER_VERSION_MESSAGE = {
    "Error!", "Error reading data from" + std::string(11, ' ') + "USER.INI file." +
                  std::string(2, ' ') + "This may be caused by downgrading to an older" +
                  std::string(11, ' ') + "version of this program." + std::string(2, ' ') +
                  "Settings will not be used."};
