#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "ui/tuner_listener.h"

// A picture loaded once and shown by an icon control; 0 when loading failed.
using PointerHandle = std::uint32_t;

// The tuner window as its logic sees it. The Qt window implements it; tests record it.
class DialogWindow {
public:
    virtual ~DialogWindow() = default;

    virtual PointerHandle loadPointer(std::uint16_t pointerId) = 0;
    // The entry in the desktop's list of windows: title and icon while the window exists.
    virtual void addWindowListEntry(const char* title, PointerHandle icon) = 0;
    virtual void removeWindowListEntry() = 0;
    virtual void setFrameIcon(PointerHandle icon) = 0;

    virtual void setItemText(std::uint16_t id, const char* text) = 0;
    // Copies at most size - 1 characters and a terminating zero into buffer.
    virtual void queryItemText(std::uint16_t id, char* buffer, std::size_t size) = 0;
    // The icon takes the picture after the current event has been handled.
    virtual void postIconPicture(std::uint16_t iconId, PointerHandle picture) = 0;
    virtual void setSliderArm(std::uint16_t sliderId, std::uint32_t increment) = 0;
    // Calls `then` once `delay` has passed, from the event loop, which meanwhile handles every
    // other event. A later call replaces a pending one.
    virtual void after(std::chrono::milliseconds delay, std::function<void()> then) = 0;

    // What receivers beyond the card add; texts are UTF-8. None of them moves or resizes a control.
    virtual void setTitle(const std::string& title) = 0;
    virtual void setItemToolTip(std::uint16_t id, const std::string& text) = 0;
    // A control that can do nothing with this receiver is shown disabled.
    virtual void setItemEnabled(std::uint16_t id, bool enabled) = 0;
    // A message the user reads when it suits them: it returns at once, and the window runs on.
    virtual void showNotice(const std::string& text) = 0;

    // Something in the tuner changed, whatever caused it; called after the change.
    virtual void tunerChanged(TunerChange) {}
};
