#pragma once

#include <string>

struct udev;
struct udev_monitor;
struct udev_device;

// What udev says about one radio: the USB stick it sits on (its bus path and serial), and the
// node it has now. A stick that comes back under another number (/dev/radio1) is still the same
// radio. Events are taken from udev's socket without waiting, so the status read can ask.
class RadioPresence {
public:
    enum class Change { None, Removed, Arrived };

    explicit RadioPresence(std::string node);
    ~RadioPresence();
    RadioPresence(const RadioPresence&) = delete;
    RadioPresence& operator=(const RadioPresence&) = delete;

    // Learns which stick the node belongs to, while udev still lists it.
    void learn();
    // The last change among the events that came since, for this radio; node() follows it.
    Change poll();
    // Whether udev's events reach us; without them, only retries find the radio again.
    bool watching() const { return monitor_ != nullptr; }
    const std::string& node() const { return node_; }

private:
    bool concerns(udev_device* device) const;

    std::string node_;
    std::string usbPath_;  // /devices/.../usb1/1-2, the stick's place on the bus
    std::string serial_;
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
};
