#include "v4l2/radio_devices.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

constexpr char RADIO_PREFIX[] = "radio";

// N of "radioN", or -1 for any other name.
int radioNumber(const std::string& name) {
    const std::string prefix = RADIO_PREFIX;
    if (name.rfind(prefix, 0) != 0 || name.size() == prefix.size() ||
        name.size() > prefix.size() + 2) {
        return -1;
    }
    int number = 0;
    for (char c : name.substr(prefix.size())) {
        if (c < '0' || c > '9') {
            return -1;
        }
        number = number * 10 + (c - '0');
    }
    return number;
}

}  // namespace

std::vector<RadioDevice> findRadioDevices() {
    std::vector<std::pair<int, RadioDevice>> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/video4linux", error)) {
        std::string name = entry.path().filename().string();
        int number = radioNumber(name);
        if (number < 0) {
            continue;
        }
        RadioDevice device{"/dev/" + name, {}};
        std::ifstream card(entry.path() / "name");
        std::getline(card, device.name);
        if (device.name.empty()) {
            device.name = device.path;
        }
        found.emplace_back(number, std::move(device));
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<RadioDevice> devices;
    for (auto& [number, device] : found) {
        devices.push_back(std::move(device));
    }
    return devices;
}
