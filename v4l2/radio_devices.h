#pragma once

#include <string>
#include <vector>

// A V4L2 radio device as the kernel lists it.
struct RadioDevice {
    std::string path;  // /dev/radioN
    std::string name;  // the driver's name for the card, or the path when it gives none
};

// The FM receivers present, /dev/radio0 first. Each node is opened for a moment to ask what it
// is: a transmitter, a node without a tuner or a tuner with no FM range is left out. A node that
// cannot be opened is listed, so that whoever opens it hears why.
std::vector<RadioDevice> findRadioDevices();

// The driver's name for the radio at /dev/radioN as the kernel lists it, asked without opening
// the node; the path when it gives none.
std::string radioNameOf(const std::string& path);
