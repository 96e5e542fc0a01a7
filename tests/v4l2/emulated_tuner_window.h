#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "emulated_radio.h"
#include "support/eventually.h"
#include "support/recording_window.h"
#include "ui/tuner_dialog.h"
#include "v4l2/queued_radio.h"
#include "v4l2/v4l2_module.h"
#include "v4l2/v4l2_radio.h"

// The window's logic on an emulated V4L2 tuner, driven directly or, when `queued`, as the
// program drives it: off the window's thread.
struct EmulatedTunerWindow : testing::Test {
    RadioTestbed testbed;
    EmulatedRadio* device = nullptr;
    std::unique_ptr<Receiver> radio;
    TunerState state;
    RecordingWindow window;
    std::unique_ptr<TunerDialog> dialog;

    // A radio's close runs on after it is gone: the device must outlive it.
    ~EmulatedTunerWindow() override {
        dialog.reset();
        radio.reset();
        v4l2Module().finish();
    }

    // The program's radio takes its device off the window's thread; the window starts once it
    // has, unless `whileOpening`.
    void start(EmulatedRadioSetup setup, Frequency saved = 9910, bool queued = false,
               bool whileOpening = false) {
        device = &testbed.add(std::move(setup));
        auto direct = std::make_unique<V4l2Radio>(device->devicePath());
        radio = queued ? std::make_unique<QueuedRadio>(std::move(direct))
                       : std::unique_ptr<Receiver>(std::move(direct));
        ASSERT_EQ(radio->open(), "");
        ASSERT_TRUE(whileOpening || eventually([this] { return !radio->opening(); }));
        state.currentFrequency = saved;
        dialog = std::make_unique<TunerDialog>(state, *radio);
        dialog->initialize(window);
        window.calls.clear();
    }

    // Presses the scan button and lets each step wait as long as it asks, as the event loop
    // does (window.holdSteps set); returns the waits.
    std::vector<std::string> scan(std::uint16_t button) {
        window.calls.clear();
        dialog->command(button);
        while (window.held) {
            auto wait =
                std::find_if(window.calls.rbegin(), window.calls.rend(),
                             [](const std::string& call) { return call.rfind("sleep ", 0) == 0; });
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(wait->substr(6))));
            window.release();
        }
        EXPECT_FALSE(dialog->scanning());
        std::vector<std::string> waits;
        std::copy_if(window.calls.begin(), window.calls.end(), std::back_inserter(waits),
                     [](const std::string& call) { return call.rfind("sleep ", 0) == 0; });
        return waits;
    }
};
