#pragma once

#include <string>
#include <vector>

// A V4L2 radio device as the kernel lists it.
struct RadioDevice {
    std::string path;  // /dev/radioN
    std::string name;  // the driver's name for the card, or the path when it gives none
};

// The radio devices present, /dev/radio0 first. Looks only at sysfs; opens no device.
std::vector<RadioDevice> findRadioDevices();
