/*
 * Checks what assistive technology and keyboard users get from the window: roles, names and
 * descriptions, news of changes, the volume as a settable value, the Tab order, Ctrl+Q and a
 * visible focus ring. The tests reuse the window fixture and read the controls through Qt's
 * accessibility interfaces, as a screen reader would. Names are compared before and after clicks,
 * ticks and store requests, since they have to follow the state and not just be right at the
 * start. The focus test works on grabbed pixels instead, comparing one button with and without the
 * focus.
 */
#include "ui/qt/window_accessibility.h"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QSlider>

#include <algorithm>

#include "resources/resource_ids.h"
#include "ui/qt/tuner_window_fixture.h"
#include "ui/tuner_requests.h"

namespace {

QAccessibleInterface* accessible(QWidget* widget) {
    // Qt keeps the interface in a cache of its own and deletes it there, so callers must not.
    return QAccessible::queryAccessibleInterface(widget);
}

std::string accessibleName(QWidget* widget) {
    return accessible(widget)->text(QAccessible::Name).toStdString();
}

QImage picture(QWidget* widget) {
    // RGB32 has no transparency, so each pixel comes out opaque and can equal a palette colour
    // exactly.
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// How many pixels of the image have exactly this colour.
int pixelsOf(const QImage& image, QColor colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The match is exact, so pixels blended at the edge of a letter or line do not count.
            count += image.pixelColor(x, y) == colour;
        }
    }
    return count;
}

TEST_F(TunerWindowTest, EveryControlHasARoleAndAName) {
    // Set before open() because the window must name filled presets as it starts, not only after a
    // store. Index 2 is button 3, and index 9 is button 10, which is labelled and read as A.
    state.presets[2] = 9910;
    state.presets[9] = 10790;
    open();
    const struct {
        const char* control;
        QAccessible::Role role;
        const char* name;
    } expected[] = {
        {"BTN_STATION_UP", QAccessible::Button, "Station up"},
        {"BTN_STATION_DOWN", QAccessible::Button, "Station down"},
        {"BTN_FINE_UP", QAccessible::Button, "Fine step up"},
        {"BTN_FINE_DOWN", QAccessible::Button, "Fine step down"},
        {"BTN_SCAN_DOWN", QAccessible::Button, "Scan down"},
        {"BTN_SCAN_UP", QAccessible::Button, "Scan up"},
        {"BTN_PRESET_1", QAccessible::Button, "Preset 1, empty"},
        {"BTN_PRESET_3", QAccessible::Button, "Preset 3, 99.10 MHz"},
        {"BTN_PRESET_9", QAccessible::Button, "Preset 9, empty"},
        {"BTN_PRESET_10", QAccessible::Button, "Preset A, 107.90 MHz"},
        {"BTN_SET_PICK", QAccessible::Button, "Set"},
        {"ENT_FREQUENCY", QAccessible::EditableText, "Frequency"},
        {"SLD_VOLUME", QAccessible::Slider, "Volume"},
        {"ICO_SIGNAL", QAccessible::Graphic, "No station"},
        {"ICO_STEREO", QAccessible::Graphic, "Mono"},
        {"TXT_VOLUME", QAccessible::StaticText, "Volume"},
        {"TXT_MHZ", QAccessible::StaticText, "MHz"},
        {"GRP_TUNING", QAccessible::Border, "Tuning"},
    };
    for (const auto& e : expected) {
        QAccessibleInterface* control = accessible(find(e.control));
        ASSERT_NE(control, nullptr) << e.control;
        EXPECT_EQ(control->role(), e.role) << e.control;
        EXPECT_EQ(control->text(QAccessible::Name).toStdString(), e.name);
    }
    EXPECT_EQ(find("BTN_PRESET_3")->toolTip().toStdString(), "99.10 MHz");
    EXPECT_EQ(find("BTN_PRESET_9")->toolTip().toStdString(), "Empty");
    EXPECT_EQ(find("ICO_SIGNAL")->toolTip().toStdString(), "No station");
    // Nothing a screen reader meets is nameless, and whatever acts says what it does.
    for (QWidget* control : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        std::string name = control->objectName().toStdString();
        EXPECT_FALSE(accessibleName(control).empty()) << name;
        // Being able to take the focus stands for acting here; labels and icons need a name but no
        // description.
        if (control->focusPolicy() != Qt::NoFocus) {
            EXPECT_FALSE(accessible(control)->text(QAccessible::Description).isEmpty()) << name;
        }
    }
}

TEST_F(TunerWindowTest, PresetNamesFollowWhatTheyHold) {
    // Kept so that the end of the test can show the description returning to exactly this text,
    // not just to something other than the storing one.
    std::string normal =
        accessible(find("BTN_SET_PICK"))->text(QAccessible::Description).toStdString();
    QTest::mouseClick(find<QPushButton>("BTN_SET_PICK"), Qt::LeftButton);
    EXPECT_EQ(accessibleName(find("BTN_SET_PICK")), "Pick");
    std::string storing =
        accessible(find("BTN_SET_PICK"))->text(QAccessible::Description).toStdString();
    EXPECT_NE(storing, normal);
    // rfind from position 0 can match only at the start, so this asks whether the text begins with
    // "Storing".
    EXPECT_EQ(storing.rfind("Storing", 0), 0u) << storing;

    QTest::mouseClick(find<QPushButton>("BTN_PRESET_3"), Qt::LeftButton);
    EXPECT_EQ(accessibleName(find("BTN_PRESET_3")), "Preset 3, 87.50 MHz");
    EXPECT_EQ(find("BTN_PRESET_3")->toolTip().toStdString(), "87.50 MHz");
    EXPECT_EQ(accessibleName(find("BTN_SET_PICK")), "Set");
    EXPECT_EQ(accessible(find("BTN_SET_PICK"))->text(QAccessible::Description).toStdString(),
              normal);

    // An empty preset pressed in the normal mode stores the frequency too.
    QTest::mouseClick(find<QPushButton>("BTN_FINE_UP"), Qt::LeftButton);
    // The fine step has moved the tuner from 87.50 to 87.55, so the name after the store shows
    // that the current frequency went in, not the one stored before.
    EXPECT_EQ(accessibleName(find("BTN_PRESET_12")), "Preset C, empty");
    QTest::mouseClick(find<QPushButton>("BTN_PRESET_12"), Qt::LeftButton);
    EXPECT_EQ(accessibleName(find("BTN_PRESET_12")), "Preset C, 87.55 MHz");
}

TEST_F(TunerWindowTest, PresetNamesFollowAStoreRequestedFromOutsideTheWindow) {
    // This goes to the logic directly, with no button pressed, so the name and tooltip are right
    // only if the logic tells the window about the store. The preset number counts from 1, like
    // the buttons.
    ASSERT_EQ(storePreset(*logic, 5), PresetRequest::Done);
    EXPECT_EQ(accessibleName(find("BTN_PRESET_5")), "Preset 5, 87.50 MHz");
    EXPECT_EQ(find("BTN_PRESET_5")->toolTip().toStdString(), "87.50 MHz");
    EXPECT_EQ(accessibleName(find("BTN_SET_PICK")), "Set");
}

TEST_F(TunerWindowTest, IndicatorNamesFollowTheirPictures) {
    for (int step = 0; step < 3; ++step) {
        QTest::mouseClick(find<QPushButton>("BTN_STATION_UP"), Qt::LeftButton);
    }
    ASSERT_EQ(fieldText(), "88.10");
    // The indicators follow the status read, not the retuning, so their names change only once a
    // tick has passed.
    tick();
    EXPECT_EQ(accessibleName(find("ICO_SIGNAL")), "Station received");
    EXPECT_EQ(accessibleName(find("ICO_STEREO")), "Stereo");
    EXPECT_EQ(find("ICO_STEREO")->toolTip().toStdString(), "Stereo");

    // A mono station: only the stereo indicator changes.
    state.currentFrequency = 9910;
    // From 88.10 to 99.10 the tuner goes from one station to another; with no tick in between, the
    // loss of signal on the way is not seen.
    logic->retuneAndShow();
    tick();
    EXPECT_EQ(accessibleName(find("ICO_STEREO")), "Mono");
    EXPECT_EQ(accessibleName(find("ICO_SIGNAL")), "Station received");
    EXPECT_EQ(find("ICO_STEREO")->toolTip().toStdString(), "Mono");
}

// The window's notification: what it says as it shows is the latest news. That it shows once
// per change, and that Orca speaks it, the end-to-end accessibility tests hear.
QAccessibleInterface* announcer(QWidget& window) {
    // Stays null when no child has the notification role, so callers check the result before use.
    // The search goes on after a match in order to catch a second one.
    QAccessibleInterface* found = nullptr;
    for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (QAccessibleInterface* a = accessible(child); a->role() == QAccessible::Notification) {
            EXPECT_EQ(found, nullptr) << "a second announcer";
            found = a;
            // No control: it neither shows nor takes the focus.
            EXPECT_FALSE(child->isVisible());
            EXPECT_EQ(child->focusPolicy(), Qt::NoFocus);
        }
    }
    return found;
}

TEST_F(TunerWindowTest, IndicatorChangesMakeTheNewsTogether) {
    QAccessibleInterface* news = announcer(*window);
    ASSERT_NE(news, nullptr);
    // At 87.50 there is no station, so the first read agrees with the pictures the window opened
    // with, and the announcer keeps its neutral name.
    tick();
    EXPECT_EQ(news->text(QAccessible::Name).toStdString(), "Tuner news")
        << "the template's pictures are no news";
    for (int step = 0; step < 3; ++step) {
        QTest::mouseClick(find<QPushButton>("BTN_STATION_UP"), Qt::LeftButton);
    }
    tick();
    // tick() has already processed events once; this second round serves what the picture changes
    // may have posted in turn.
    QCoreApplication::processEvents();
    // Both indicators changed in one tick, so they make one message. Below, only the part that
    // changed is said: the step to 99.10 keeps the signal and gives "Mono", and leaving that
    // station keeps mono and gives "No station".
    EXPECT_EQ(news->text(QAccessible::Name).toStdString(), "Stereo, Station received");

    state.currentFrequency = 9910;
    logic->retuneAndShow();
    tick();
    QCoreApplication::processEvents();
    EXPECT_EQ(news->text(QAccessible::Name).toStdString(), "Mono");
    QTest::mouseClick(find<QPushButton>("BTN_STATION_UP"), Qt::LeftButton);
    tick();
    QCoreApplication::processEvents();
    EXPECT_EQ(news->text(QAccessible::Name).toStdString(), "No station");
}

// In the levels the bus and kxtunectl count in, 0 (silent) to 3.
TEST_F(TunerWindowTest, TheVolumeReadsInLevelsAndAScreenReaderCanSetIt) {
    QAccessibleInterface* volume = accessible(find("SLD_VOLUME"));
    // The slider itself runs in positions, with 75 for level 3, so this interface has to translate
    // both ways between positions and levels.
    QAccessibleValueInterface* value = volume->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(volume->text(QAccessible::Value).toStdString(), "level 3 of 3");
    EXPECT_EQ(value->currentValue().toInt(), 3);
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 3);
    EXPECT_EQ(value->minimumStepSize().toInt(), 1);

    const struct {
        QVariant asked;  // AT-SPI sends a double
        std::uint8_t level;
        const char* latch;
        const char* text;
    } cases[] = {
        {1, 1, "w 0x350 0x01", "level 1 of 3"},   {0, 0, "w 0x350 0x00", "silent"},
        {2.4, 2, "w 0x350 0x04", "level 2 of 3"}, {9, 3, "w 0x350 0x05", "level 3 of 3"},
        {-1, 0, "w 0x350 0x00", "silent"},        {0.6, 1, "w 0x350 0x01", "level 1 of 3"},
    };
    // The cases cover rounding (2.4 to 2, 0.6 to 1) and values outside the range (9 to 3, -1 to
    // 0). Their order matters: from level 3 they go to 1, 0, 2, 3, 0 and 1, so each one changes
    // the level and must cause exactly one write. When adding a case, keep it different from its
    // neighbours.
    for (const auto& c : cases) {
        newTraceLines();
        value->setCurrentValue(c.asked);
        EXPECT_EQ(state.volumeLevel, c.level) << c.text;
        EXPECT_EQ(newTraceLines(), std::vector<std::string>{c.latch}) << c.text;
        EXPECT_EQ(volume->text(QAccessible::Value).toStdString(), c.text);
        EXPECT_EQ(value->currentValue().toInt(), c.level);
    }
    // One arrow press is one whole level, here from 1 to 2, not one slider position.
    QTest::keyClick(find("SLD_VOLUME"), Qt::Key_Right);
    EXPECT_EQ(volume->text(QAccessible::Value).toStdString(), "level 2 of 3");
    EXPECT_EQ(state.volumeLevel, 2);
}

TEST_F(TunerWindowTest, TabVisitsEveryControlThatActsRowByRowFromTheField) {
    // Without an active window QApplication has no focus widget, and the key presses below would
    // have no target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QWidget* field = find("ENT_FREQUENCY");
    EXPECT_EQ(QApplication::focusWidget(), field);  // the window opens there

    std::vector<QWidget*> visited{field};
    // The walk should end when Tab comes back to the field. The limit of 40, well above the 21
    // stops expected, ends it if the focus gets caught in a smaller circle.
    for (int press = 0; press < 40; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() == field) {
            break;
        }
        visited.push_back(QApplication::focusWidget());
    }
    std::vector<std::string> names;
    for (QWidget* widget : visited) {
        names.push_back(widget->objectName().toStdString());
    }
    // Spelled out in full so that a changed order shows as a readable difference; the geometry
    // check below then ties the same order to the layout.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "ENT_FREQUENCY", "BTN_STATION_UP", "BTN_FINE_UP",  "BTN_PRESET_1",
                         "BTN_PRESET_2",  "BTN_PRESET_3",   "BTN_PRESET_4", "BTN_PRESET_5",
                         "BTN_PRESET_6",  "BTN_PRESET_7",   "BTN_PRESET_8", "BTN_STATION_DOWN",
                         "BTN_FINE_DOWN", "BTN_SET_PICK",   "BTN_PRESET_9", "BTN_PRESET_10",
                         "BTN_PRESET_11", "BTN_PRESET_12",  "SLD_VOLUME",   "BTN_SCAN_DOWN",
                         "BTN_SCAN_UP"}));
    // The order is the layout's: rightward along a row, then down to the start of the next.
    for (std::size_t i = 1; i < visited.size(); ++i) {
        QRect before = visited[i - 1]->geometry();
        QRect after = visited[i]->geometry();
        // Two controls share a row when their vertical extents overlap, so differing heights do
        // not matter: one from 10 to 29 and one from 14 to 33 are in the same row, since 14 <= 29
        // and 10 <= 33.
        bool sameRow = after.top() <= before.bottom() && before.top() <= after.bottom();
        if (sameRow) {
            EXPECT_GT(after.left(), before.right()) << names[i];
        } else {
            EXPECT_GT(after.top(), before.bottom()) << names[i];
        }
    }
    // Everything that acts is in the order; nothing else takes the focus.
    int acting = 0;
    for (QWidget* control : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Decided by widget type, independently of the focus policy, so that the two can be
        // checked against each other: a button that cannot be tabbed to fails, and so does a label
        // that can.
        bool acts = qobject_cast<QAbstractButton*>(control) || qobject_cast<QLineEdit*>(control) ||
                    qobject_cast<QSlider*>(control);
        acting += acts;
        EXPECT_EQ(control->focusPolicy() == Qt::StrongFocus, acts)
            << control->objectName().toStdString();
    }
    // Together with the policy check, this means that Tab reached every acting control and stopped
    // at none twice.
    EXPECT_EQ(static_cast<int>(visited.size()), acting);
}

// Ctrl+Q takes the close request's path, whatever has the focus; other Ctrl keys do not.
TEST_F(TunerWindowTest, CtrlQClosesTheWindowFromEveryControl) {
    for (const char* name : {"ENT_FREQUENCY", "BTN_STATION_UP", "BTN_PRESET_1", "SLD_VOLUME"}) {
        // The pass before closed its window, so each control gets a new one.
        open();
        QWidget* control = find(name);
        control->setFocus();
        // Ctrl+W goes first, while the window is still open, to show that Ctrl with another key
        // does not close it.
        QTest::keyClick(control, Qt::Key_W, Qt::ControlModifier);
        EXPECT_TRUE(window->isVisible()) << name;
        QTest::keyClick(control, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_FALSE(window->isVisible()) << name;
        EXPECT_EQ(window->result(), QDialog::Rejected) << name;
    }
}

TEST_F(TunerWindowTest, TheFocusShowsOnEveryButtonAlsoWithoutTheKeyboard) {
    for (const char* name : {"BTN_STATION_UP", "BTN_FINE_UP", "BTN_STATION_DOWN", "BTN_PRESET_1"}) {
        auto* button = find<QPushButton>(name);
        // Scan up is not among the buttons tested, so parking the focus there leaves the next one
        // plainly unfocused for the first picture. The mouse reason matters because some styles
        // draw a focus mark only after keyboard use.
        find("BTN_SCAN_UP")->setFocus(Qt::MouseFocusReason);
        QImage unfocused = picture(button);
        button->setFocus(Qt::MouseFocusReason);
        QImage focused = picture(button);
        // A ring in the highlight colour all round, two pixels wide, where the label leaves room.
        QColor ring = button->palette().color(QPalette::Highlight);
        // No highlight pixels without the focus, so those counted next can come only from the
        // ring.
        EXPECT_EQ(pixelsOf(unfocused, ring), 0) << name;
        // A complete ring two pixels wide along the edge has 4 * (width + height) - 16 pixels. For
        // a button of 40 by 20 that is 224, and the limit is 180, which leaves some room for the
        // label to cover part of it but fails a ring one pixel wide.
        EXPECT_GE(pixelsOf(focused, ring), 3 * (focused.width() + focused.height())) << name;
    }
}

}  // namespace
