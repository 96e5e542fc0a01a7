// Controls and the open of the program's V4L2 radio while its device is slow: the window shows
// every change at once, the device gets them in order once it is free, the newest of each
// winning, and what the device refused comes back to the window by itself.

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "queued_radio_window.h"
#include "resources/dialog_template.h"
#include "v4l2/v4l2_module.h"

namespace {

// The slider position for a volume level: neighbouring levels lie SLIDER_SPACING apart, so level 2
// is 2 * SLIDER_SPACING. Widened first, so the product is computed in 32 bits.
constexpr std::uint32_t arm(VolumeLevel level) {
    return std::uint32_t{level} * SLIDER_SPACING;
}

// Compares the whole recorded call, arguments included; a call that only begins the same way does
// not count.
bool asked(const RecordingWindow& window, const std::string& call) {
    return std::find(window.calls.begin(), window.calls.end(), call) != window.calls.end();
}

// Starts a queued radio with a de-emphasis control and waits until the first station is heard, so
// that the open and the first tune are over before a test holds or counts anything.
struct QueuedControls : QueuedRadioWindow {
    void SetUp() override {
        EmulatedRadioSetup setup = slowRadio();
        setup.deemphasis = true;
        start(setup, 8810, true);
        ASSERT_TRUE(ticksUntil([this] { return hears("KX ONE"); }));
    }

    // A tune the device holds: everything after it waits for the device.
    void holdATune() {
        // The hold must come before the tune, and the wait after it: until the device has the tune
        // in hand, a control sent next could still reach it first.
        device->holdTunes();
        ASSERT_TRUE(dialog->enterFrequency("91.50"));
        ASSERT_TRUE(eventually([this] { return device->tunesWaiting() == 1; }));
    }

    // Searches from the newest call backwards for the last slider movement; empty when the slider
    // was not moved since the calls were cleared.
    std::string lastArm() const {
        auto found = std::find_if(window.calls.rbegin(), window.calls.rend(), [](const auto& call) {
            return call.rfind("setSliderArm", 0) == 0;
        });
        return found == window.calls.rend() ? "" : *found;
    }
};

TEST_F(QueuedControls, DuringAHeldTuneTheWindowShowsEachChangeAndTheDeviceGetsTheNewestAfter) {
    // The device's volume runs from 0 to 15, five for each level, so level 1 is 5. Waiting for it
    // keeps this write out of the count taken below.
    dialog->control(SLD_VOLUME, SLN_CHANGE, arm(1));
    ASSERT_TRUE(eventually([this] { return device->volume() == 5; }));
    holdATune();
    int writesBefore = device->requests(VIDIOC_S_CTRL);
    int modesBefore = device->requests(VIDIOC_S_TUNER);

    for (VolumeLevel level : {3, 0, 2}) {
        dialog->control(SLD_VOLUME, SLN_CHANGE, arm(level));
        EXPECT_EQ(state.volumeLevel, level);
    }
    for (bool muted : {true, false, true}) {
        dialog->setMuted(muted);
        EXPECT_EQ(dialog->muted(), muted);
    }
    radio->setDeemphasis(75e-6);
    radio->setDeemphasis(50e-6);
    radio->setDeemphasis(75e-6);
    radio->setForcedMono(true);
    // Each tick gives the window a chance to take over the device's older values, which it must
    // not do while changes wait.
    for (int i = 0; i < 3; ++i) {
        tick();
    }
    EXPECT_EQ(state.volumeLevel, 2) << "a change still waiting is not taken back";
    EXPECT_TRUE(dialog->muted());
    EXPECT_EQ(device->requests(VIDIOC_S_CTRL), writesBefore) << "nothing passes the tune";
    EXPECT_EQ(device->requests(VIDIOC_S_TUNER), modesBefore);
    EXPECT_EQ(device->volume(), 5);
    EXPECT_FALSE(device->muted());

    device->releaseTunes();
    ASSERT_TRUE(ticksUntil([this] { return hears("KX TWO"); }));
    // Mono was asked for last and is written by another ioctl than the controls, so its write is
    // waited for before the other settings are read.
    ASSERT_TRUE(eventually([&] { return device->requests(VIDIOC_S_TUNER) == modesBefore + 1; }));
    EXPECT_EQ(device->volume(), 10);
    EXPECT_TRUE(device->muted());
    EXPECT_EQ(device->deemphasis(), V4L2_DEEMPHASIS_75_uS);
    EXPECT_EQ(device->audioMode(), V4L2_TUNER_MODE_MONO);
    // Nine control changes were asked for, three each of volume, mute and de-emphasis. Only 2,
    // muted and 75 us are written, which makes three.
    EXPECT_EQ(device->requests(VIDIOC_S_CTRL) - writesBefore, 3)
        << "one write each of volume, mute and de-emphasis: the newest";
    EXPECT_EQ(state.volumeLevel, 2);
    EXPECT_TRUE(dialog->muted());
}

// What the bus hears: it publishes the tuner's volume and mute whenever they are said to change.
struct HeardChanges final : TunerListener {
    void tunerChanged(TunerChange what) override { heard.push_back(what); }
    std::vector<TunerChange> heard;
};

TEST_F(QueuedControls, ARefusedChangeTakesTheWindowBackToWhatTheDeviceHolds) {
    HeardChanges bus;
    dialog->setListener(&bus);
    // Level 1 is what the device really holds when the later change is refused, and so what the
    // window must return to.
    dialog->control(SLD_VOLUME, SLN_CHANGE, arm(1));
    ASSERT_TRUE(eventually([this] { return device->volume() == 5; }));
    holdATune();
    device->refuseControls(true);
    dialog->control(SLD_VOLUME, SLN_CHANGE, arm(3));
    dialog->setMuted(true);
    tick();
    EXPECT_EQ(state.volumeLevel, 3);
    EXPECT_TRUE(dialog->muted());
    // Cleared while the tune is still held, so that the slider movement, the notice and the bus
    // changes found below can only come from the refusal.
    window.calls.clear();
    bus.heard.clear();

    device->releaseTunes();
    ASSERT_TRUE(ticksUntil([this] { return state.volumeLevel == 1 && !dialog->muted(); }));
    EXPECT_EQ(lastArm(), "setSliderArm " + std::to_string(SLD_VOLUME) + " 1")
        << "the slider goes back without another change";
    EXPECT_TRUE(std::any_of(window.calls.begin(), window.calls.end(), [](const auto& call) {
        return call.find("refused to change its volume") != std::string::npos;
    }));
    EXPECT_EQ(device->volume(), 5);
    EXPECT_FALSE(device->muted());
    // Both changes were refused, so both must be announced again; otherwise the bus would go on
    // publishing level 3 and muted.
    for (TunerChange change : {TunerChange::Volume, TunerChange::Muted}) {
        EXPECT_NE(std::find(bus.heard.begin(), bus.heard.end(), change), bus.heard.end());
    }

    // The next change is the device's again.
    device->refuseControls(false);
    dialog->control(SLD_VOLUME, SLN_CHANGE, arm(3));
    ASSERT_TRUE(eventually([this] { return device->volume() == 15; }));
    // The ticks give an old refusal the chance to pull the level back to 1, which must not happen.
    for (int i = 0; i < 3; ++i) {
        tick();
    }
    EXPECT_EQ(state.volumeLevel, 3);
}

// The program's own radio, made as start-up makes it, on a device that is slow to open.
struct QueuedOpen : QueuedRadioWindow {
    // Replaces the base's start, which waits for the open to finish; here the opens must be held
    // before the radio exists.
    void SetUp() override {}

    // Brings the window up while the open is still held. A nonzero `refusal` is the errno the open
    // fails with. Unlike start, it leaves window.calls as they are, so a test can look for what
    // initialize showed.
    void startOpening(int refusal = 0) {
        device = &testbed.add(slowRadio());
        device->holdOpens();
        if (refusal) {
            device->refuseOpens(refusal, 1);
        }
        // Opens are held and refused before this point, as the open may begin on another thread at
        // once.
        radio = v4l2Module().make("v4l2", device->devicePath(), {});
        EXPECT_EQ(radio->open(), "") << "told through the window";
        state.currentFrequency = 9150;
        state.volumeLevel = 2;
        dialog = std::make_unique<TunerDialog>(state, *radio);
        dialog->initialize(window);
    }

    void TearDown() override {
        // A test that stops at a failed assertion may leave the open held. It is let go here,
        // before the base's destructor closes the radio. The device is null if startOpening was
        // never reached.
        if (device) {
            device->releaseOpens();
        }
    }
};

TEST_F(QueuedOpen, WhileTheDeviceOpensTheWindowRunsWithTheRadiosNameAndNothingMeasured) {
    startOpening();
    ASSERT_TRUE(eventually([this] { return device->opensWaiting() == 1; }));
    EXPECT_TRUE(radio->opening());
    EXPECT_TRUE(asked(window, "addWindowListEntry Emulated FM Radio 1001"));
    for (int i = 0; i < 3; ++i) {
        tick();
        EXPECT_FALSE(dialog->statusMeasured());
        EXPECT_EQ(dialog->statusShown(), STATUS_MONO | STATUS_NO_SIGNAL);
    }
    // Asked before there is an open device: these replace the saved 91.50 and level 2, and must
    // reach the device once it opens, as 99,900,000 Hz and volume 15.
    ASSERT_TRUE(dialog->enterFrequency("99.90"));
    dialog->control(SLD_VOLUME, SLN_CHANGE, arm(3));
    EXPECT_EQ(window.texts[ENT_FREQUENCY], "99.90");
    EXPECT_EQ(state.volumeLevel, 3);
    EXPECT_EQ(device->opens(), 0);

    window.calls.clear();
    device->releaseOpens();
    ASSERT_TRUE(ticksUntil([this] { return hears("KX THREE"); }));
    EXPECT_FALSE(radio->opening());
    EXPECT_TRUE(radio->capabilities().rds) << "learnt from the device once open";
    EXPECT_TRUE(asked(window, "setTitle Emulated FM Radio"));
    EXPECT_EQ(device->tunedHertz(), 99'900'000u);
    EXPECT_EQ(device->volume(), 15);
    EXPECT_FALSE(device->muted());
    EXPECT_EQ(state.volumeLevel, 3);
}

TEST_F(QueuedOpen, AnOpenThatFailsIsToldInTheWindowAndTheRadioIsTakenOnceItIsFree) {
    startOpening(EBUSY);
    device->releaseOpens();
    ASSERT_TRUE(ticksUntil([this] {
        return asked(window,
                     "showNotice The radio /dev/radio0 is in use by another program. kxtune "
                     "takes it once it is free.");
    }));
    EXPECT_FALSE(radio->opening());
    // The failed open loses nothing: the saved 91.50 is tuned and level 2 becomes volume 10, with
    // no further call from the test than its ticks.
    ASSERT_TRUE(ticksUntil([this] { return hears("KX TWO"); }));
    EXPECT_EQ(device->volume(), 10);
}

}  // namespace
