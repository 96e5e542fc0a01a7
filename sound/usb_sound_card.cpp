/*
 * Finds a radio's sound card by following its sysfs link to the device's folder and climbing from
 * there to the first USB device, whose interfaces are then searched for a card.
 */
#include "sound/usb_sound_card.h"

#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr int MAXIMUM_DEPTH = 8;

// The target of a sysfs link, made absolute without asking the file system to resolve it.
fs::path linkTarget(const fs::path& link) {
    char target[4096];
    ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0) {
        return {};
    }
    // Link targets are relative to the link's own folder: ../../devices/x seen from
    // /sys/class/video4linux becomes /sys/devices/x.
    return (link.parent_path() / std::string(target, static_cast<std::size_t>(length)))
        .lexically_normal();
}

bool isUsbDevice(const fs::path& folder) {
    return ::access((folder / "idVendor").c_str(), F_OK) == 0;
}

// The first "cardN" in a "sound" folder of any interface of the USB device.
std::optional<int> soundCardBelow(const fs::path& usbDevice) {
    std::error_code error;
    for (const auto& interface : fs::directory_iterator(usbDevice, error)) {
        for (const auto& card : fs::directory_iterator(interface.path() / "sound", error)) {
            std::string name = card.path().filename().string();
            // The length check is needed because a bare "card" would pass the digit test and leave
            // std::stoi nothing to convert.
            if (name.rfind("card", 0) == 0 && name.size() > 4 &&
                name.find_first_not_of("0123456789", 4) == std::string::npos) {
                return std::stoi(name.substr(4));
            }
        }
        error.clear();
    }
    return std::nullopt;
}

}  // namespace

std::optional<int> usbSoundCardOf(const std::string& devicePath) {
    fs::path node = fs::path("/sys/class/video4linux") / fs::path(devicePath).filename();
    fs::path folder = linkTarget(node);
    for (int depth = 0; depth < MAXIMUM_DEPTH && !folder.empty() && folder != "/sys/devices";
         ++depth) {
        if (isUsbDevice(folder)) {
            // The first USB device ends the search even without a card, so a hub above it cannot
            // contribute another device's sound.
            return soundCardBelow(folder);
        }
        folder = folder.parent_path();
    }
    return std::nullopt;
}
