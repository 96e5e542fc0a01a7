/*
 * Tests the tuner logic on the card driver, with a port that records reads and writes and a window
 * that records its calls. The card has to be opened before the dialog is initialized; creation
 * then shows the frequency, sets the slider and writes volume and tune to the port. After that,
 * timer ticks read one status byte, and its two low bits are compared with those shown before to
 * decide which pictures to post. Slider messages turn a position into a volume level and write it
 * to the card.
 */
#include "ui/tuner_dialog.h"

#include <gtest/gtest.h>

#include "card/radio_card.h"
#include "resources/resource_ids.h"
#include "support/recording_port.h"
#include "support/recording_window.h"

namespace {

// Pointer handles as the recording window hands them out.
constexpr PointerHandle APP = 1000 + PTR_APP;
constexpr PointerHandle SIGNAL = 1000 + PTR_SIGNAL;
constexpr PointerHandle NO_SIGNAL = 1000 + PTR_NO_SIGNAL;
constexpr PointerHandle STEREO = 1000 + PTR_STEREO;
constexpr PointerHandle MONO = 1000 + PTR_MONO;

struct TunerDialogTest : testing::Test {
    TunerState state;
    RecordingPort port;
    RadioCard card{port};
    RecordingWindow window;
    TunerDialog dialog{state, card};

    // Opening writes to the port too, so tests that count accesses either clear them or allow for
    // that byte.
    void SetUp() override { card.openCard(PRIMARY_BASE_PORT); }

    // Opens the dialog and forgets the accesses and calls this made, so a test starts from an
    // empty record.
    void create(Frequency frequency, VolumeLevel level) {
        state.currentFrequency = frequency;
        state.volumeLevel = level;
        dialog.initialize(window);
        port.accesses.clear();
        window.calls.clear();
    }

    // One tick with the card reporting `status`; returns the pictures posted.
    std::vector<std::string> tick(std::uint8_t status, std::uint16_t timerId = TIMER_STATUS) {
        port.status = status;
        window.calls.clear();
        dialog.timerTick(timerId);
        return window.calls;
    }
};

std::string post(std::uint16_t icon, PointerHandle picture) {
    return "postIconPicture " + std::to_string(icon) + " " + std::to_string(picture);
}

TEST_F(TunerDialogTest, CreationRunsItsStepsInOrder) {
    state.currentFrequency = 8750;
    state.volumeLevel = 2;
    dialog.initialize(window);

    EXPECT_EQ(window.calls, (std::vector<std::string>{
                                "loadPointer 1",
                                "addWindowListEntry Norvik/KX FM Radio Card " + std::to_string(APP),
                                "setFrameIcon " + std::to_string(APP),
                                "loadPointer 4",
                                "loadPointer 5",
                                "loadPointer 2",
                                "loadPointer 3",
                                "setItemText 201 87.50",
                                "setSliderArm 150 2",
                            }));
    std::vector<std::uint8_t> bytes = port.bytesWritten();
    // One byte from opening the card, one for the volume and 49 for the tune.
    ASSERT_EQ(bytes.size(), 1u + 1u + 49u);
    EXPECT_EQ(bytes[1], 0x04);  // setVolume(2) comes before the tune
    EXPECT_EQ(bytes.back(), 0x04);
    // No reading has been made yet. The low two bits of 0x0B are set, as for mono and no signal,
    // so the first tick posts a picture only for a bit that comes back clear.
    EXPECT_EQ(dialog.statusShown(), 0x0B);
}

TEST_F(TunerDialogTest, CreationPassesAnOutOfRangeLevelOnUnchanged) {
    state.volumeLevel = 7;
    dialog.initialize(window);
    // The slider is given 7 as it stands, while the port gets 0x05, the same byte as for level 3.
    // The state is not corrected either.
    EXPECT_EQ(window.calls.back(), "setSliderArm 150 7");
    EXPECT_EQ(port.bytesWritten()[1], 0x05);
    EXPECT_EQ(state.volumeLevel, 7);
}

TEST_F(TunerDialogTest, WithoutAnApplicationPictureNoFrameIconIsSet) {
    window.failingPointer = PTR_APP;
    dialog.initialize(window);
    EXPECT_EQ(window.calls[1], "addWindowListEntry Norvik/KX FM Radio Card 0");
    // The next picture is loaded straight after the list entry, where the frame icon would
    // otherwise be set. The entry itself is still added, with handle 0.
    EXPECT_EQ(window.calls[2], "loadPointer 4");
}

TEST_F(TunerDialogTest, FirstTickPostsOnlyThePicturesWhoseBitIsClear) {
    const struct {
        std::uint8_t status;
        std::vector<std::string> posts;
    } cases[] = {
        {0x00, {post(ICO_STEREO, STEREO), post(ICO_SIGNAL, SIGNAL)}},
        {0x01, {post(ICO_SIGNAL, SIGNAL)}},
        {0x02, {post(ICO_STEREO, STEREO)}},
        {0x03, {}},
        {0xFF, {}},
        {0xFC, {post(ICO_STEREO, STEREO), post(ICO_SIGNAL, SIGNAL)}},
    };
    // Each case needs a new dialog, because only the first tick after creation compares with the
    // starting value. These locals hide the fixture's members.
    for (const auto& c : cases) {
        TunerState state;
        RecordingPort port;
        RadioCard card(port);
        card.openCard(PRIMARY_BASE_PORT);
        RecordingWindow window;
        TunerDialog dialog(state, card);
        dialog.initialize(window);
        window.calls.clear();
        port.accesses.clear();
        port.status = c.status;

        dialog.timerTick(TIMER_STATUS);
        EXPECT_EQ(window.calls, c.posts) << int(c.status);
        // The upper six bits are dropped, which is why 0xFC behaves like 0x00 and 0xFF like 0x03.
        EXPECT_EQ(dialog.statusShown(), c.status & 3);
        // A tick costs exactly one read and no write.
        EXPECT_EQ(port.accesses, (std::vector<PortAccess>{{'r', PRIMARY_BASE_PORT, c.status}}));
    }
}

TEST_F(TunerDialogTest, LaterTicksPostOnlyBitsThatChanged) {
    create(8750, 3);
    tick(0x00);
    EXPECT_EQ(tick(0x00), std::vector<std::string>{});
    EXPECT_EQ(tick(0xF0), std::vector<std::string>{});  // only bits 2-7 changed
    // From 0x00 to 0x02 only bit 1 changes, the one for the signal; a set bit means there is none.
    EXPECT_EQ(tick(0x02), std::vector<std::string>{post(ICO_SIGNAL, NO_SIGNAL)});
    EXPECT_EQ(tick(0x03), std::vector<std::string>{post(ICO_STEREO, MONO)});
    // Both bits change at once here, and the stereo picture is posted before the signal one.
    EXPECT_EQ(tick(0x00),
              (std::vector<std::string>{post(ICO_STEREO, STEREO), post(ICO_SIGNAL, SIGNAL)}));
    EXPECT_EQ(tick(0x03),
              (std::vector<std::string>{post(ICO_STEREO, MONO), post(ICO_SIGNAL, NO_SIGNAL)}));
}

TEST_F(TunerDialogTest, AForeignTimerReadsNothing) {
    create(8750, 3);
    EXPECT_EQ(tick(0x00, 2), std::vector<std::string>{});
    EXPECT_EQ(tick(0x00, 0), std::vector<std::string>{});
    // The timer id is checked before the card is touched, so a foreign tick costs no read and the
    // starting value stays.
    EXPECT_TRUE(port.accesses.empty());
    EXPECT_EQ(dialog.statusShown(), 0x0B);
}

TEST_F(TunerDialogTest, MinimisedTicksReadNothingAndARestoreCatchesUp) {
    create(8750, 3);
    tick(0x03);
    dialog.minimiseChanged(true);
    port.accesses.clear();
    EXPECT_EQ(tick(0x00), std::vector<std::string>{});
    EXPECT_EQ(tick(0x01), std::vector<std::string>{});
    EXPECT_TRUE(port.accesses.empty());
    // What was shown last is kept while minimised, as the base for the next comparison.
    EXPECT_EQ(dialog.statusShown(), 3);

    dialog.minimiseChanged(false);
    // Compared with the 3 shown before, 0x01 differs in bit 1 alone, so one picture catches up.
    // The 0x00 reported in between was never read.
    EXPECT_EQ(tick(0x01), std::vector<std::string>{post(ICO_SIGNAL, SIGNAL)});
    EXPECT_EQ(port.accesses.size(), 1u);
}

TEST_F(TunerDialogTest, SliderPositionsSetTheVolume) {
    create(8750, 3);
    const struct {
        std::uint32_t position;
        VolumeLevel level;
        std::uint8_t latch;
    } cases[] = {{0, 0, 0x00}, {24, 0, 0x00}, {25, 1, 0x01}, {74, 2, 0x04}, {75, 3, 0x05}};
    for (std::uint16_t code : {SLN_CHANGE, SLN_SLIDERTRACK}) {
        for (const auto& c : cases) {
            // A level spans 25 positions, rounded down: 24 gives 0, 25 gives 1, 74 gives 2 and 75
            // gives 3. The clear keeps the write of the case before out of the comparison.
            port.accesses.clear();
            dialog.control(SLD_VOLUME, code, c.position);
            EXPECT_EQ(state.volumeLevel, c.level) << c.position;
            // The card is written even if the level stays the same, as for position 24 right after
            // position 0.
            EXPECT_EQ(port.accesses, (std::vector<PortAccess>{{'w', PRIMARY_BASE_PORT, c.latch}}));
        }
    }
    EXPECT_TRUE(window.calls.empty());  // no retune, no text
}

TEST_F(TunerDialogTest, SliderKeepsTheLowEightBitsOfAHugePosition) {
    create(8750, 3);
    // The position is 6425, whose low byte is 25, hence level 1. Dividing first gives 257, whose
    // low byte is 1 as well; without the narrowing the level would be 257.
    dialog.control(SLD_VOLUME, SLN_CHANGE, 25u * 257u);
    EXPECT_EQ(state.volumeLevel, 1);
}

TEST_F(TunerDialogTest, OtherControlsAndCodesDoNothing) {
    create(8750, 3);
    const struct {
        std::uint16_t id;
        std::uint16_t code;
    } cases[] = {{SLD_VOLUME, 0},    {SLD_VOLUME, 3},     {SLD_VOLUME, 0xFFFF},
                 {ENT_FREQUENCY, 1}, {BTN_STATION_UP, 2}, {151, 1}};
    for (const auto& c : cases) {
        // Position 0 would turn the volume down to 0 if one of these were taken for a slider move,
        // so the level still being 3 shows that none was.
        dialog.control(c.id, c.code, 0);
    }
    EXPECT_EQ(state.volumeLevel, 3);
    EXPECT_TRUE(port.accesses.empty());
}

TEST_F(TunerDialogTest, DestroyRemovesTheWindowListEntry) {
    create(8750, 3);
    dialog.destroy();
    // The window is asked for nothing else, as the record was emptied after creation.
    EXPECT_EQ(window.calls, std::vector<std::string>{"removeWindowListEntry"});
}

}  // namespace
