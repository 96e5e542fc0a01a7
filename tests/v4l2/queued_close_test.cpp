// Letting go of the program's V4L2 radio while its device is busy: the window goes on at once,
// the radio is muted and given back once the device is free, an open of the same node again is
// never muted by that close, and the end of the program waits for it, but not forever.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "queued_radio_window.h"
#include "v4l2/v4l2_module.h"

namespace {

// Runs `call` on a thread of its own, as the window's thread would, so that a call that waits on
// the device shows as one that never returns rather than as a test that hangs.
class Caller {
public:
    explicit Caller(std::function<void()> call)
        : thread_([this, call = std::move(call)] {
              call();
              returned_ = true;
          }) {}
    ~Caller() { thread_.join(); }
    bool returns() const {
        return eventually([this] { return returned_.load(); });
    }

private:
    std::atomic<bool> returned_ = false;
    std::thread thread_;
};

// The program's radio, made as start-up makes it, on a device that can hold its tunes and opens.
struct QueuedClose : testing::Test {
    RadioTestbed testbed;
    EmulatedRadio& device = testbed.add(slowRadio());
    std::unique_ptr<Receiver> radio = made();

    std::unique_ptr<Receiver> made() { return v4l2Module().make("v4l2", device.devicePath(), {}); }

    void opened(Receiver& receiver) {
        EXPECT_EQ(receiver.open(), "");
        ASSERT_TRUE(eventually([&] { return !receiver.opening(); }));
    }

    // The radio in the middle of a tune the device does not answer yet.
    void holdATune() {
        opened(*radio);
        device.holdTunes();
        radio->tuneTo(9150);
        ASSERT_TRUE(eventually([this] { return device.tunesWaiting() == 1; }));
    }

    // The radio's open still settling.
    void holdTheOpen() {
        device.holdOpens();
        EXPECT_EQ(radio->open(), "");
        ASSERT_TRUE(eventually([this] { return device.opensWaiting() == 1; }));
    }

    void release() {
        device.releaseTunes();
        device.releaseOpens();
    }

    // Plays at 99.90 MHz: tuned there and the station heard.
    static bool plays(Receiver& receiver) {
        receiver.readStatus();
        return receiver.statusCurrent() && receiver.stationName() == "KX THREE";
    }

    // No close may reach a device already gone.
    ~QueuedClose() override {
        release();
        radio.reset();
        v4l2Module().finish();
    }
};

TEST_F(QueuedClose, ACloseReturnsWhileTheDeviceIsBusyAndTheRadioEndsMutedAndGivenBack) {
    const struct {
        const char* busy;
        void (QueuedClose::*hold)();
    } cases[] = {{"a tune waiting for lock", &QueuedClose::holdATune},
                 {"an open still settling", &QueuedClose::holdTheOpen}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.busy);
        radio = made();
        int opensBefore = device.opens();
        (this->*c.hold)();
        {
            Caller closing([this] { radio->close(); });
            EXPECT_TRUE(closing.returns()) << "the window waited for the device";
            EXPECT_TRUE(device.tunesWaiting() == 1 || device.opensWaiting() == 1)
                << "the close returned before the device was free";
            release();
        }
        v4l2Module().finish();
        EXPECT_EQ(device.opens(), opensBefore + 1) << "the radio was taken, and unmuted, first";
        EXPECT_TRUE(device.muted());
        EXPECT_EQ(device.handlesOpen(), 0);
        radio.reset();
    }
}

TEST_F(QueuedClose, ARadioChosenAgainAtOnceIsNotMutedByItsEarlierClose) {
    // What the window asks of the radio chosen again, one step after another; the device
    // answers the tune that holds the earlier close between two of them, each time elsewhere.
    const std::function<void(Receiver&)> steps[] = {
        [](Receiver& again) { EXPECT_EQ(again.open(), ""); },
        [](Receiver& again) { again.setVolume(3); },
        [](Receiver& again) { again.tuneTo(9990); },
        [](Receiver& again) { again.readStatus(); },
    };
    constexpr int ROUNDS = 5;  // the threads' order differs from run to run
    for (int round = 0; round < ROUNDS; ++round) {
        for (std::size_t releasedAfter = 0; releasedAfter <= std::size(steps); ++releasedAfter) {
            SCOPED_TRACE("released after step " + std::to_string(releasedAfter));
            radio = made();
            radio->setVolume(1);
            holdATune();
            // What the window asked meanwhile is still to be done before the close.
            radio->tuneTo(9990);
            radio->setVolume(2);
            radio->setMuted(false);
            radio->setForcedMono(true);
            radio->setDeemphasis(75e-6);
            radio->readStatus();
            radio->close();
            radio.reset();

            std::unique_ptr<Receiver> again = made();
            for (std::size_t step = 0; step < std::size(steps); ++step) {
                if (step == releasedAfter) {
                    release();
                }
                steps[step](*again);
            }
            release();

            EXPECT_TRUE(eventually([&] { return plays(*again); }));
            v4l2Module().finish();
            EXPECT_FALSE(device.muted());
            EXPECT_EQ(device.volume(), 15);
            EXPECT_EQ(device.handlesOpen(), 1) << "the earlier radio's handle is given back";
            again->close();
            v4l2Module().finish();
            EXPECT_TRUE(device.muted());
            EXPECT_EQ(device.handlesOpen(), 0);
        }
    }
}

TEST_F(QueuedClose, TheEndOfTheProgramWaitsForACloseStillRunning) {
    holdATune();
    radio->close();
    release();
    v4l2Module().finish();
    EXPECT_TRUE(device.muted());
    EXPECT_EQ(device.handlesOpen(), 0);
}

TEST_F(QueuedClose, TheEndOfTheProgramGoesOnWhenTheDeviceNeverAnswers) {
    holdATune();
    radio->close();
    {
        Caller finishing([] { v4l2Module().finish(); });
        EXPECT_TRUE(finishing.returns()) << "a hung radio keeps the program alive";
        EXPECT_EQ(device.tunesWaiting(), 1);
        EXPECT_FALSE(device.muted());
        release();
    }
    v4l2Module().finish();
    EXPECT_TRUE(device.muted());
}

}  // namespace
