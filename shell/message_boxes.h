#pragma once

#include <string>

// Shows a message with one OK button and returns once the user has dismissed it.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual void showMessageBox(const std::string& title, const std::string& text) = 0;
};
