/*
 * Drives the window as a user would, with clicks, keys, wheel turns and slider drags, and checks
 * the result at three levels: what the window shows, what the shared state holds and what reaches
 * the simulated card. The tests start from the fixture's fresh window at 87.50 MHz and volume
 * level 3. Those that compare port traffic first call newTraceLines() to drop what opening the
 * window wrote. Scans advance in the event loop, so their tests wait on conditions instead of
 * reading the result right after the click.
 */
#include "ui/qt/tuner_window.h"

#include <QPushButton>
#include <QSlider>
#include <QWheelEvent>

#include "resources/resource_ids.h"
#include "ui/qt/tuner_window_fixture.h"

namespace {

TEST_F(TunerWindowTest, HasTheTwentyEightControlsWithTheirNamesAndTexts) {
    const struct {
        const char* name;
        const char* text;
    } buttons[] = {
        {"BTN_STATION_UP", "Up"}, {"BTN_STATION_DOWN", "Down"}, {"BTN_FINE_UP", "+"},
        {"BTN_FINE_DOWN", "-"},   {"BTN_SCAN_DOWN", "< Scan "}, {"BTN_SCAN_UP", "Scan >"},
        {"BTN_SET_PICK", "Set"},  {"BTN_PRESET_1", "1"},        {"BTN_PRESET_8", "8"},
        {"BTN_PRESET_9", "9"},    {"BTN_PRESET_10", "A"},       {"BTN_PRESET_12", "C"}};
    for (const auto& b : buttons) {
        EXPECT_EQ(find<QPushButton>(b.name)->text().toStdString(), b.text);
    }
    const struct {
        const char* name;
        const char* text;
    } labels[] = {{"TXT_VOLUME", "Volume"},
                  {"TXT_STATION", "Station"},
                  {"TXT_FINE", "Fine"},
                  {"TXT_MHZ", "MHz"}};
    for (const auto& l : labels) {
        EXPECT_EQ(find<QLabel>(l.name)->text().toStdString(), l.text);
    }
    // The 28 are 19 buttons, 4 text labels, 2 icons, the frequency field, the volume slider and
    // the tuning frame. Children without an object name are left out, so a helper object does not
    // upset the count.
    int children = 0;
    for (QObject* child : window->children()) {
        children += child->isWidgetType() && !child->objectName().isEmpty();
    }
    EXPECT_EQ(children, 28);
    EXPECT_EQ(window->windowTitle().toStdString(), "Norvik/KX FM Radio Card");
    EXPECT_EQ(fieldText(), "87.50");  // "Frequency" until the window showed the tuned one
}

TEST_F(TunerWindowTest, TheFieldReadsFrequencyUntilTheWindowIsInitialised) {
    // A second dialog and window on the fixture's state and card, because the fixture's own window
    // has been through initialize() already and no longer shows the placeholder.
    TunerDialog uninitialised(state, *card);
    TunerWindow fresh(uninitialised);
    auto* field = fresh.findChild<QLineEdit*>("ENT_FREQUENCY");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text().toStdString(), "Frequency");
    uninitialised.initialize(fresh);
    EXPECT_EQ(field->text().toStdString(), "87.50");
}

TEST_F(TunerWindowTest, ControlsKeepTheTemplatesArrangement) {
    // Geometry is relative to the parent widget. The comparisons below hold because the controls
    // are siblings in the window, even those that appear inside the tuning frame.
    auto geometry = [this](const char* name) { return find(name)->geometry(); };
    // Top row: signal icon, field, MHz, stereo icon, left to right on one line.
    EXPECT_LT(geometry("ICO_SIGNAL").right(), geometry("ENT_FREQUENCY").left());
    EXPECT_LT(geometry("ENT_FREQUENCY").right(), geometry("TXT_MHZ").left());
    EXPECT_LT(geometry("TXT_MHZ").right(), geometry("ICO_STEREO").left());
    // The tuning frame holds Up, Down, + and -, and the scan buttons sit below it.
    QRect frame = geometry("GRP_TUNING");
    for (const char* name : {"BTN_STATION_UP", "BTN_STATION_DOWN", "BTN_FINE_UP", "BTN_FINE_DOWN",
                             "TXT_STATION", "TXT_FINE"}) {
        EXPECT_TRUE(frame.contains(geometry(name))) << name;
    }
    EXPECT_GT(geometry("BTN_SCAN_DOWN").top(), frame.bottom());
    EXPECT_LT(geometry("BTN_SCAN_DOWN").right(), geometry("BTN_SCAN_UP").left());
    // Presets 1-8 above Set and 9-C, the slider along the bottom beside its label.
    EXPECT_LT(geometry("BTN_PRESET_1").bottom(), geometry("BTN_SET_PICK").top());
    EXPECT_EQ(geometry("BTN_PRESET_4").left(), geometry("BTN_PRESET_9").left());
    EXPECT_LT(geometry("BTN_SET_PICK").right(), geometry("BTN_PRESET_9").left());
    EXPECT_LT(geometry("TXT_VOLUME").right(), geometry("SLD_VOLUME").left());
    // QRect::bottom() is top + height - 1, so a slider that touches the lower edge ends at the
    // window's height less one.
    EXPECT_EQ(geometry("SLD_VOLUME").bottom(), window->height() - 1);
    EXPECT_EQ(geometry("BTN_STATION_UP").top(), geometry("BTN_FINE_UP").top());
}

TEST_F(TunerWindowTest, IsAFixedWindowWithMinimiseAndCloseButNoMaximise) {
    Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    QList<QSize> sizes = window->windowIcon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(32, 32)));
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
    EXPECT_TRUE(window->windowIcon().availableSizes(QIcon::Disabled).contains(QSize(16, 16)));
}

TEST_F(TunerWindowTest, IconsStartWithTheirTemplatePicturesAndFollowTheCard) {
    EXPECT_TRUE(shows("ICO_SIGNAL", PTR_NO_SIGNAL));
    EXPECT_TRUE(shows("ICO_STEREO", PTR_MONO));

    // Three presses of 0.20 MHz lead from 87.50 to 88.10, the stereo station; the fourth one below
    // leaves it again, and both pictures must go back.
    QTest::mouseClick(find<QPushButton>("BTN_STATION_UP"), Qt::LeftButton);
    QTest::mouseClick(find<QPushButton>("BTN_STATION_UP"), Qt::LeftButton);
    QTest::mouseClick(find<QPushButton>("BTN_STATION_UP"), Qt::LeftButton);
    ASSERT_EQ(fieldText(), "88.10");
    tick();
    EXPECT_TRUE(shows("ICO_SIGNAL", PTR_SIGNAL));
    EXPECT_TRUE(shows("ICO_STEREO", PTR_STEREO));

    QTest::mouseClick(find<QPushButton>("BTN_STATION_UP"), Qt::LeftButton);
    tick();
    EXPECT_TRUE(shows("ICO_SIGNAL", PTR_NO_SIGNAL));
    EXPECT_TRUE(shows("ICO_STEREO", PTR_MONO));
}

TEST_F(TunerWindowTest, PicturesChangeOnlyAfterTheTick) {
    state.currentFrequency = 8810;
    // Writing to the state alone does not reach the card; this call tunes it and refreshes the
    // window.
    logic->retuneAndShow();
    // The event is sent without tick(), which would also process the posted picture changes and
    // hide the moment between the read and the new picture.
    QTimerEvent event(window->statusTimerId());
    QCoreApplication::sendEvent(window.get(), &event);
    EXPECT_TRUE(shows("ICO_SIGNAL", PTR_NO_SIGNAL));
    QCoreApplication::processEvents();
    EXPECT_TRUE(shows("ICO_SIGNAL", PTR_SIGNAL));
}

TEST_F(TunerWindowTest, DraggingTheSliderChangesTheVolumeWhileDragging) {
    auto* slider = find<QSlider>("SLD_VOLUME");
    EXPECT_EQ(slider->value(), 75);
    newTraceLines();

    // While the slider is held, its position stays where it was put and the level follows in steps
    // of 25: 30 is nearest to 25, level 1, and 10 is nearest to 0, level 0. Each change of level
    // gives one write to the port.
    slider->setSliderDown(true);
    slider->setSliderPosition(30);
    EXPECT_EQ(state.volumeLevel, 1);
    slider->setSliderPosition(10);
    EXPECT_EQ(state.volumeLevel, 0);
    EXPECT_EQ(newTraceLines(), (std::vector<std::string>{"w 0x350 0x01", "w 0x350 0x00"}));

    slider->setSliderPosition(40);
    // Letting go moves the slider itself: 40 lies nearer to 50 than to 25, so it ends on 50, level
    // 2.
    slider->setSliderDown(false);  // settles on the nearest increment
    EXPECT_EQ(slider->value(), 50);
    EXPECT_EQ(state.volumeLevel, 2);
    // The latch value is not the level number: level 1 is written as 0x01 but level 2 as 0x04.
    EXPECT_EQ(virtualCard->volumeBits(), 0x04);
}

TEST_F(TunerWindowTest, EachWheelNotchMovesTheVolumeOneLevel) {
    auto* slider = find<QSlider>("SLD_VOLUME");
    // Takes the turn in Qt's wheel units, 120 to a notch, negative towards the user and so
    // quieter.
    auto turn = [slider](int delta) {
        QPointF centre = QRectF(slider->rect()).center();
        QWheelEvent wheel(centre, slider->mapToGlobal(centre), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(slider, &wheel);
    };
    turn(-120);
    EXPECT_EQ(state.volumeLevel, 2);
    // Part turns must add up: -60 leaves level 2 alone, and the second -60 completes the notch and
    // gives level 1. Rounding each event by itself would either lose touchpad scrolling or make it
    // twice as fast.
    turn(-60);  // half a notch, as a touchpad sends it
    EXPECT_EQ(state.volumeLevel, 2);
    turn(-60);
    EXPECT_EQ(state.volumeLevel, 1);
    turn(120);
    EXPECT_EQ(state.volumeLevel, 2);
    EXPECT_EQ(virtualCard->volumeBits(), 0x04);
}

TEST_F(TunerWindowTest, MinimisingStopsTheStatusReads) {
    newTraceLines();
    tick();
    EXPECT_EQ(newTraceLines(), std::vector<std::string>{"r 0x350 0xff"});

    window->setWindowState(Qt::WindowMinimized);
    // The timer events still arrive here while the window is minimised, so an empty trace shows
    // that the window does no read for them, not just that no time has passed.
    tick();
    tick();
    EXPECT_TRUE(newTraceLines().empty());

    window->setWindowState(Qt::WindowNoState);
    tick();
    // One tick after restoring gives one read, so the reads missed meanwhile are not made up for.
    EXPECT_EQ(newTraceLines().size(), 1u);
}

TEST_F(TunerWindowTest, ButtonsAndTypedFrequenciesDriveThePort) {
    newTraceLines();
    QTest::mouseClick(find<QPushButton>("BTN_FINE_UP"), Qt::LeftButton);
    // Pins the port traffic of one retune at exactly 49 accesses, so an extra or doubled tuning
    // shows up here even when the card ends on the right frequency.
    EXPECT_EQ(newTraceLines().size(), 49u);
    EXPECT_EQ(virtualCard->latchedWord(), serialWordFor(8755));

    auto* field = find<QLineEdit>("ENT_FREQUENCY");
    field->setFocus();
    // Selecting first makes the typed text replace the 87.55 left by the fine step instead of
    // being added to it.
    field->selectAll();
    QTest::keyClicks(field, "99.1");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(state.currentFrequency, 9910u);
    EXPECT_EQ(virtualCard->latchedWord(), serialWordFor(9910));
    EXPECT_EQ(fieldText(), "99.10");

    // Enter with the focus on a button reads the field too, and presses no button.
    field->setText("88.1");
    find<QPushButton>("BTN_STATION_UP")->setFocus();
    QTest::keyClick(window.get(), Qt::Key_Enter);
    // Had Enter pressed the focused Up button as well, the frequency would have moved on from
    // 88.10.
    EXPECT_EQ(state.currentFrequency, 8810u);
}

TEST_F(TunerWindowTest, EscapeDoesNotCloseTheWindow) {
    // QDialog closes on Escape by default, so the window has to keep the key from getting that
    // far.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(TunerWindowTest, SetPickLabelFollowsTheMode) {
    auto* setPick = find<QPushButton>("BTN_SET_PICK");
    // Set switches to storing mode, shown as Pick, and the next preset pressed takes the tuned
    // frequency and ends the mode. Preset buttons count from 1 and the array from 0, so button 10
    // fills presets[9].
    QTest::mouseClick(setPick, Qt::LeftButton);
    EXPECT_EQ(setPick->text().toStdString(), "Pick");
    QTest::mouseClick(find<QPushButton>("BTN_PRESET_10"), Qt::LeftButton);
    EXPECT_EQ(setPick->text().toStdString(), "Set");
    EXPECT_EQ(state.presets[9], 8750u);
}

TEST_F(TunerWindowTest, AScanShowsEveryStepInTheField) {
    std::vector<std::string> seen;
    auto* field = find<QLineEdit>("ENT_FREQUENCY");
    // What the field paints is what the user sees during the scan.
    struct PaintSpy : QObject {
        std::vector<std::string>* seen;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                seen->push_back(static_cast<QLineEdit*>(watched)->text().toStdString());
            }
            // False lets the event go on to the field; true would swallow it and the field would
            // not be painted.
            return false;
        }
    } spy;
    spy.seen = &seen;
    // The window opens with the focus in the field; the click takes it away, which repaints the
    // field once before the scan begins.
    find<QPushButton>("BTN_SCAN_UP")->setFocus();
    QCoreApplication::processEvents();
    field->installEventFilter(&spy);
    QTest::mouseClick(find<QPushButton>("BTN_SCAN_UP"), Qt::LeftButton);
    // Keeps the event loop running until the scan ends by itself on the station at 88.10.
    QTRY_VERIFY(!logic->scanning());
    field->removeEventFilter(&spy);
    EXPECT_EQ(state.currentFrequency, 8810u);
    // One paint for each step, with none merged or repeated. The starting 87.50 is absent because
    // the field was last painted with it before the spy was installed.
    EXPECT_EQ(seen, (std::vector<std::string>{"87.70", "87.90", "88.10"}));
}

// The event loop runs between the steps: a click, a key and the close request are served.
TEST_F(TunerWindowTest, EscapeOrAScanButtonEndsAScanWhereItIs) {
    // With no stations the scan finds nothing to stop at, so the key or the button must be what
    // ends it.
    open({});
    for (const char* how : {"escape", "button"}) {
        QTest::mouseClick(find<QPushButton>("BTN_SCAN_UP"), Qt::LeftButton);
        // Reaching 88.10 proves that the scan has made several steps. The second pass starts where
        // the first one stopped, so there this can hold at once.
        QTRY_VERIFY(state.currentFrequency >= 8810u);
        ASSERT_TRUE(logic->scanning()) << how;
        if (std::string(how) == "escape") {
            QTest::keyClick(window.get(), Qt::Key_Escape);
        } else {
            // The opposite direction is pressed on purpose: during a scan the button stops it and
            // does not turn it round.
            QTest::mouseClick(find<QPushButton>("BTN_SCAN_DOWN"), Qt::LeftButton);
        }
        EXPECT_FALSE(logic->scanning()) << how;
        Frequency stoppedAt = state.currentFrequency;
        // Leaves time for a step that was still scheduled, which would move the frequency.
        QTest::qWait(200);
        EXPECT_EQ(state.currentFrequency, stoppedAt) << how;
        EXPECT_TRUE(window->isVisible()) << "Escape does not close the window";
    }
}

}  // namespace
