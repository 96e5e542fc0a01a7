#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/message_boxes.h"

struct ShownMessage {
    std::string title;
    std::string text;
    bool operator==(const ShownMessage&) const = default;
};

// Remembers every message instead of showing it; whileShown stands for what happens meanwhile.
class RecordingMessageBoxes final : public MessageBoxes {
public:
    void showMessageBox(const std::string& title, const std::string& text) override {
        shown.push_back({title, text});
        if (whileShown) {
            whileShown();
        }
    }

    std::vector<ShownMessage> shown;
    std::function<void()> whileShown;
};
