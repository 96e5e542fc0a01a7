#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "emulated_radio.h"
#include "support/recording_window.h"
#include "ui/tuner_dialog.h"
#include "v4l2/v4l2_radio.h"

// The window's logic on an emulated V4L2 tuner.
struct EmulatedTunerWindow : testing::Test {
    RadioTestbed testbed;
    EmulatedRadio* device = nullptr;
    std::unique_ptr<V4l2Radio> radio;
    TunerState state;
    RecordingWindow window;
    std::unique_ptr<TunerDialog> dialog;

    void start(EmulatedRadioSetup setup, Frequency saved = 9910) {
        device = &testbed.add(std::move(setup));
        radio = std::make_unique<V4l2Radio>(device->devicePath());
        ASSERT_EQ(radio->open(), "");
        state.currentFrequency = saved;
        dialog = std::make_unique<TunerDialog>(state, *radio);
        dialog->initialize(window);
        window.calls.clear();
    }
};
