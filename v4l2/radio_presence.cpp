/*
 * Follows one radio through udev: the constructor subscribes to events and then looks up the stick
 * behind the node, and poll() later drains the socket without blocking and picks out the events
 * that concern this radio. The bus path and serial learnt from the stick are what let it be
 * recognised under a new node name. Without a monitor, poll() reports no change.
 */
#include "v4l2/radio_presence.h"

#include <libudev.h>
#include <poll.h>

#include <cstring>
#include <utility>

namespace {

constexpr char SUBSYSTEM[] = "video4linux";

// libudev answers null for what a device lacks; an empty string can be compared and stored without
// a check.
std::string text(const char* value) {
    return value ? value : "";
}

// The parent belongs to `device`: it takes no unref of its own and is gone once `device` is
// released.
udev_device* stickOf(udev_device* device) {
    return udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
}

std::string serialOf(udev_device* device) {
    udev_device* stick = stickOf(device);
    return stick ? text(udev_device_get_sysattr_value(stick, "serial")) : "";
}

bool isRadioNode(udev_device* device) {
    return text(udev_device_get_sysname(device)).rfind("radio", 0) == 0 &&
           udev_device_get_devnode(device) != nullptr;
}

bool readable(int fd) {
    pollfd ready{fd, POLLIN, 0};
    return ::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN);
}

}  // namespace

RadioPresence::RadioPresence(std::string node) : node_(std::move(node)), udev_(udev_new()) {
    if (!udev_) {
        return;
    }
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (monitor_ &&
        (udev_monitor_filter_add_match_subsystem_devtype(monitor_, SUBSYSTEM, nullptr) < 0 ||
         udev_monitor_enable_receiving(monitor_) < 0)) {
        // The unref returns null, which is what watching() and poll() test for.
        monitor_ = udev_monitor_unref(monitor_);
    }
    learn();
}

RadioPresence::~RadioPresence() {
    udev_monitor_unref(monitor_);
    udev_unref(udev_);
}

void RadioPresence::learn() {
    if (!udev_) {
        return;
    }
    const char* slash = std::strrchr(node_.c_str(), '/');
    udev_device* device =
        udev_device_new_from_subsystem_sysname(udev_, SUBSYSTEM, slash ? slash + 1 : node_.c_str());
    if (!device) {
        return;
    }
    // The stick is taken only if udev's node is the very one asked for; otherwise what was learnt
    // before stays.
    if (text(udev_device_get_devnode(device)) == node_) {
        if (udev_device* stick = stickOf(device)) {
            usbPath_ = text(udev_device_get_devpath(stick));
            serial_ = text(udev_device_get_sysattr_value(stick, "serial"));
        }
    }
    udev_device_unref(device);
}

// A removed device's parents are gone from sysfs already: its path still names its stick.
bool RadioPresence::concerns(udev_device* device) const {
    if (text(udev_device_get_devnode(device)) == node_) {
        return true;
    }
    if (!isRadioNode(device)) {
        return false;
    }
    // The added slash keeps a stick at ".../1-2" from claiming the devices of one at ".../1-21".
    if (!usbPath_.empty() && text(udev_device_get_devpath(device)).rfind(usbPath_ + "/", 0) == 0) {
        return true;
    }
    // In another port the stick has another path, so its serial decides. An empty serial must not
    // count, or sticks without one would all match each other.
    return !serial_.empty() && serialOf(device) == serial_;
}

RadioPresence::Change RadioPresence::poll() {
    Change change = Change::None;
    while (monitor_ && readable(udev_monitor_get_fd(monitor_))) {
        udev_device* device = udev_monitor_receive_device(monitor_);
        if (!device) {
            break;
        }
        if (concerns(device)) {
            std::string action = text(udev_device_get_action(device));
            if (action == "remove") {
                change = Change::Removed;
            } else if (action == "add" || action == "change") {
                // The last event wins: a remove and then an add in one drain give Arrived, and the
                // node is the new one.
                node_ = text(udev_device_get_devnode(device));
                change = Change::Arrived;
            }
        }
        udev_device_unref(device);
    }
    return change;
}
