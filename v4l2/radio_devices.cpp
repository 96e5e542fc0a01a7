/*
 * Finds FM receivers by walking the kernel's video4linux class folder, opening each matching node
 * under /dev for a moment and asking its driver what it covers. Names come from sysfs, so reading
 * one needs no open node. The result is ordered by node number.
 */
#include "v4l2/radio_devices.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "v4l2/ioctl_request.h"
#include "v4l2/node_capabilities.h"
#include "v4l2/tuner_units.h"

namespace {

constexpr char RADIO_PREFIX[] = "radio";
constexpr char VIDEO4LINUX[] = "/sys/class/video4linux";

// N of "radioN", or -1 for any other name.
int radioNumber(const std::string& name) {
    const std::string prefix = RADIO_PREFIX;
    // One or two characters may follow the prefix: "radio7" gives 7 and "radio12" gives 12, while
    // "radio" and "radio123" give -1. The cap also keeps the number below from overflowing.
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

// Broadcast FM lies between OIRT's 65.8 MHz and 108 MHz; AM and short wave stay below 30 MHz.
constexpr std::uint64_t FM_LOWEST_HZ = 64'000'000;
constexpr std::uint64_t FM_HIGHEST_HZ = 108'000'000;

// Whether tuner 0 of the node receives FM: its bands say so where it lists them, else its range.
bool coversFm(int fd) {
    v4l2_tuner tuner{};
    if (request(fd, VIDIOC_G_TUNER, &tuner) < 0 || tuner.type != V4L2_TUNER_RADIO) {
        return false;
    }
    bool listed = false;
    for (std::uint32_t index = 0;; ++index) {
        v4l2_frequency_band band{};
        band.type = V4L2_TUNER_RADIO;
        band.index = index;
        // The list ends where the driver refuses an index. A refusal at index 0 leaves `listed`
        // false, and the tuner's range decides instead.
        if (request(fd, VIDIOC_ENUM_FREQ_BANDS, &band) < 0) {
            break;
        }
        listed = true;
        if (band.modulation & V4L2_BAND_MODULATION_FM) {
            return true;
        }
    }
    TunerUnit unit = tunerUnitFor(tuner.capability);
    // The ranges need only overlap: a tuner from 87.5 to 108 MHz passes, one that ends at 30 MHz
    // does not. The limits come in the tuner's own unit, so they are converted to hertz first.
    return !listed && hertzForTunerUnits(tuner.rangehigh, unit) >= FM_LOWEST_HZ &&
           hertzForTunerUnits(tuner.rangelow, unit) <= FM_HIGHEST_HZ;
}

bool isFmReceiver(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return true;
    }
    std::optional<NodeCapabilities> node = queryNodeCapabilities(fd);
    bool receiver = node && node->receivesRadio() && coversFm(fd);
    ::close(fd);
    return receiver;
}

// The name as a menu or a title may show it: no control characters.
std::string readableName(std::string name) {
    // Without the cast, bytes of 0x80 and above would be negative where char is signed, and the
    // letters of a UTF-8 name would turn into spaces.
    std::replace_if(
        name.begin(), name.end(),
        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }, ' ');
    return name;
}

}  // namespace

std::string radioNameOf(const std::string& path) {
    std::filesystem::path node(path);
    std::ifstream card(std::filesystem::path(VIDEO4LINUX) / node.filename() / "name");
    std::string name;
    std::getline(card, name);
    name = readableName(name);
    return name.empty() ? path : name;
}

std::vector<RadioDevice> findRadioDevices() {
    std::vector<std::pair<int, RadioDevice>> found;
    std::error_code error;
    // Given an error code, the iterator starts at its end when the folder cannot be opened, so a
    // system without video4linux yields an empty list rather than an exception.
    for (const auto& entry : std::filesystem::directory_iterator(VIDEO4LINUX, error)) {
        std::string name = entry.path().filename().string();
        int number = radioNumber(name);
        if (number < 0) {
            continue;
        }
        RadioDevice device{"/dev/" + name, {}};
        if (!isFmReceiver(device.path)) {
            continue;
        }
        device.name = radioNameOf(device.path);
        found.emplace_back(number, std::move(device));
    }
    // Sorted by number because the folder comes in no set order, and as text "radio10" would stand
    // before "radio2".
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<RadioDevice> devices;
    for (auto& [number, device] : found) {
        devices.push_back(std::move(device));
    }
    return devices;
}
