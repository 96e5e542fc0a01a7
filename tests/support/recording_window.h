/*
 * Turns requests to a dialog window into lines of text, the method's name followed by its
 * arguments, so a test can compare a whole sequence at once. Beside that log it keeps the item
 * texts, which queryItemText reads back, and the set of disabled items. Delayed steps run inside
 * after() itself, or wait in `held` until the test calls release().
 */
#pragma once

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ui/dialog_window.h"

// A tuner window that remembers what the logic asked of it, in order.
class RecordingWindow final : public DialogWindow {
public:
    PointerHandle loadPointer(std::uint16_t pointerId) override {
        calls.push_back("loadPointer " + std::to_string(pointerId));
        // The handle is derived from the id, so a later "setFrameIcon 1005" shows that pointer 5
        // was used. The id in failingPointer gets 0 instead.
        return failingPointer == pointerId ? 0 : 1000 + pointerId;
    }
    void addWindowListEntry(const char* title, PointerHandle icon) override {
        calls.push_back("addWindowListEntry " + std::string(title) + " " + std::to_string(icon));
    }
    void removeWindowListEntry() override { calls.push_back("removeWindowListEntry"); }
    void setFrameIcon(PointerHandle icon) override {
        calls.push_back("setFrameIcon " + std::to_string(icon));
    }
    void setItemText(std::uint16_t id, const char* text) override {
        calls.push_back("setItemText " + std::to_string(id) + " " + text);
        texts[id] = text;
    }
    void queryItemText(std::uint16_t id, char* buffer, std::size_t size) override {
        calls.push_back("queryItemText " + std::to_string(id));
        // Without this, size - 1 below would wrap around to a huge length.
        if (size == 0) {
            return;
        }
        // Leaves room for the closing zero: "99.10" into a buffer of 4 becomes "99." and the zero.
        // An item without a text reads as empty.
        std::string text = texts[id].substr(0, size - 1);
        std::memcpy(buffer, text.c_str(), text.size() + 1);
    }
    void postIconPicture(std::uint16_t iconId, PointerHandle picture) override {
        calls.push_back("postIconPicture " + std::to_string(iconId) + " " +
                        std::to_string(picture));
    }
    void setSliderArm(std::uint16_t sliderId, std::uint32_t increment) override {
        calls.push_back("setSliderArm " + std::to_string(sliderId) + " " +
                        std::to_string(increment));
    }
    // Recorded as the wait it stands for. The step follows at once, as if the time had passed
    // with nothing else happening, unless the test holds it to do something meanwhile.
    void after(std::chrono::milliseconds delay, std::function<void()> then) override {
        calls.push_back("sleep " + std::to_string(delay.count()));
        // Runs before the step in both modes, so it sees things as they are during the wait.
        if (onSleep) {
            onSleep();
        }
        if (holdSteps) {
            // There is room for one step: a second after() before release() replaces the first.
            held = std::move(then);
        } else {
            then();
        }
    }
    // Lets the held step happen.
    void release() {
        // Taken out before it runs, because the step may call after() again, and the new step it
        // leaves in `held` must not be cleared.
        std::function<void()> step = std::move(held);
        held = nullptr;
        if (step) {
            step();
        }
    }
    void setTitle(const std::string& title) override { calls.push_back("setTitle " + title); }
    void setItemToolTip(std::uint16_t id, const std::string& text) override {
        calls.push_back("setItemToolTip " + std::to_string(id) + " " + text);
    }
    void showNotice(const std::string& text) override { calls.push_back("showNotice " + text); }
    void setItemEnabled(std::uint16_t id, bool enabled) override {
        // Kept as state only: no line goes into `calls`, so expected sequences do not mention it.
        if (enabled) {
            disabled.erase(id);
        } else {
            disabled.insert(id);
        }
    }

    std::vector<std::string> calls;
    std::map<std::uint16_t, std::string> texts;
    std::set<std::uint16_t> disabled;
    std::uint16_t failingPointer = 0;
    std::function<void()> onSleep;
    bool holdSteps = false;
    std::function<void()> held;
};
