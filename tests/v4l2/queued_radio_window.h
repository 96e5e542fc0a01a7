#pragma once

#include <linux/videodev2.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "emulated_tuner_window.h"
#include "resources/resource_ids.h"
#include "support/eventually.h"

// A radio tuned in hertz, with three stations: stereo and mono, each with its RDS name.
inline EmulatedRadioSetup slowRadio() {
    EmulatedRadioSetup setup;
    setup.tunerCapability = V4L2_TUNER_CAP_1HZ;
    setup.stations = {
        {8810, 0xffff, true, "KX ONE", "Morning news", 1},
        {9150, 0xc000, true, "KX TWO", "", 10},
        {9990, 0xe000, false, "KX THREE", "", 5},
    };
    return setup;
}

struct QueuedRadioWindow : EmulatedTunerWindow {
    // What the window showed at each tick.
    struct Shown {
        bool measured;
        std::uint8_t status;
        std::string name;
        std::uint64_t deviceHertz;
    };
    std::vector<Shown> shown;

    void SetUp() override { start(slowRadio(), 8810, true); }

    void tick() {
        dialog->timerTick(TIMER_STATUS);
        shown.push_back({dialog->statusMeasured(), dialog->statusShown(), dialog->stationName(),
                         device->tunedHertz()});
    }

    // Ticks as the window's timer gives them until `reached`; false when it never is.
    bool ticksUntil(const std::function<bool()>& reached) {
        return eventually([&] {
            tick();
            return reached();
        });
    }

    bool hears(const char* name) {
        return dialog->statusMeasured() && dialog->stationName() == name;
    }
};
