#pragma once

#include <optional>
#include <string>

// The ALSA card number of the sound device that belongs to the same USB device as the V4L2
// node `devicePath` (/dev/radioN), as USB radios deliver their sound; nothing for a radio that
// is not on USB or has no sound device of its own. Reads sysfs only.
std::optional<int> usbSoundCardOf(const std::string& devicePath);
