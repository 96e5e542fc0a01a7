/*
 * Feeds station names and radio texts to the tuner window and checks that they appear as sent in
 * the tool tip, the title and the accessible announcements. The fixture puts a scripted receiver
 * behind a real dialog and window; receive() changes what the receiver tells and sends the window
 * its status timer event, after which the tests read the widgets. The last test needs no window
 * and checks how a device's name is made into a menu entry.
 */
#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolTip>
#include <QWindow>

#include <gtest/gtest.h>

#include "resources/resource_ids.h"
#include "support/scripted_receiver.h"
#include "support/temporary_directory.h"
#include "ui/qt/plain_text.h"
#include "ui/qt/rich_text.h"
#include "ui/qt/tuner_window.h"
#include "ui/tuner_dialog.h"

namespace {

// The real window on a radio whose station sends whatever a test gives it.
struct RadioTextTest : testing::Test {
    TemporaryDirectory folder;
    TunerState state;
    ScriptedReceiver radio{"USB radio"};
    std::unique_ptr<TunerDialog> logic;
    std::unique_ptr<TunerWindow> window;

    void SetUp() override {
        state.currentFrequency = 9910;
        logic = std::make_unique<TunerDialog>(state, radio);
        window = std::make_unique<TunerWindow>(*logic);
        logic->initialize(*window);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Set after initialize(), so the window meets this status with the first receive(); the
        // news test then expects "Stereo, Station received".
        radio.status = 0;
    }

    // Sending the timer event directly saves waiting for the real timer; processEvents() then
    // delivers what the window left queued.
    void receive(const std::string& name, const std::string& text) {
        radio.station = name;
        radio.text = text;
        QTimerEvent event(window->statusTimerId());
        QCoreApplication::sendEvent(window.get(), &event);
        QCoreApplication::processEvents();
    }

    QLineEdit* field() { return window->findChild<QLineEdit*>("ENT_FREQUENCY"); }

    // The tool tip as the pointer resting on the field brings it up.
    QLabel* restPointerOnField() {
        QPoint inside = field()->rect().center();
        QHelpEvent event(QEvent::ToolTip, inside, field()->mapToGlobal(inside));
        QCoreApplication::sendEvent(field(), &event);
        QCoreApplication::processEvents();
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // Qt gives its tool tip label this object name and shows it as a top-level window, so
            // it is looked for there.
            if (widget->objectName() == "qtooltip_label" && widget->isVisible()) {
                return qobject_cast<QLabel*>(widget);
            }
        }
        return nullptr;
    }

    // The tool tip belongs to the application, not to the window, and could otherwise stay visible
    // into the next test.
    void TearDown() override { QToolTip::hideText(); }
};

TEST_F(RadioTextTest, MarkupInRdsShowsAsTypedAndLoadsNothing) {
    // A picture that really exists, so the first case would draw it if the text were read as
    // markup.
    std::string picture = (folder.path() / "local.png").string();
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(picture)));

    const struct {
        std::string name;
        std::string text;
    } cases[] = {
        {"<b>KX</b>", "<img src=" + picture + ">"},
        {"KX ONE", "<img width=3000 height=3000 src=/x>"},
        {"A & B", "Rock &amp; roll <a href=\"http://x\">here</a>"},
        {"<!DOCTYPE", "<html><body><h1>big</h1></body></html>"},
        {"", "<table><tr><td>cell</td></tr></table>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        receive(c.name, c.text);
        // Name and text stand on two lines; without a name there is no empty first line.
        std::string expected = c.name.empty() ? c.text : c.name + "\n" + c.text;
        QString tip = field()->toolTip();
        EXPECT_EQ(shownAsText(tip).toStdString(), expected);
        EXPECT_EQ(picturesIn(tip), 0);

        QLabel* shown = restPointerOnField();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shownAsText(shown->text()).toStdString(), expected);
        EXPECT_LT(shown->sizeHint().height(), 200) << "drawn at the size of no picture";
        // Hidden so that the next case cannot find this one's label.
        QToolTip::hideText();
    }
}

TEST_F(RadioTextTest, TheStationNameInTheTitleIsShownAsSent) {
    // Qt takes [*] in a window title as the place of the modified mark and [*][*] as a literal
    // [*], so such names arrive whole only if they are escaped. The native window's title is read
    // because Qt has already made that replacement in it.
    for (std::string name : {"[*]KX", "KX [*][*]", "<i>KX</i>"}) {
        SCOPED_TRACE(name);
        receive(name, {});
        EXPECT_EQ(window->windowHandle()->title().toStdString(), "USB radio - " + name);
    }
}

TEST_F(RadioTextTest, ANewStationNameIsTheNews) {
    auto latestNews = [this] {
        // The announcer is known by its accessible role alone, and pending events run before its
        // text is read.
        for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(child);
            if (a->role() == QAccessible::Notification) {
                QCoreApplication::processEvents();
                return a->text(QAccessible::Name).toStdString();
            }
        }
        return std::string("no announcer");
    };
    receive({}, {});
    EXPECT_EQ(latestNews(), "Stereo, Station received");
    receive("KX ONE", {});
    EXPECT_EQ(latestNews(), "KX ONE");
    receive({}, {});  // gone: the signal indicator tells
    EXPECT_EQ(latestNews(), "KX ONE");
    receive("<b>KX TWO</b>", {});
    EXPECT_EQ(latestNews(), "<b>KX TWO</b>");
}

// A menu reads & as the mark of a mnemonic and a tab as the start of the shortcut column. The
// first is doubled, the second becomes a space: "R&D radio" turns into "R&&D radio", which the
// menu draws with one &.
TEST(PlainMenuEntry, ADevicesNameGivesNoMnemonicAndNoShortcutColumn) {
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {
        {"R&D radio", "R&&D radio"},
        {"&Radio", "&&Radio"},
        {"Radio\tCtrl+Q", "Radio Ctrl+Q"},
        {"Plain radio", "Plain radio"},
    };
    for (const auto& c : cases) {
        QString entry = plainMenuEntry(c.name);
        EXPECT_EQ(entry.toStdString(), c.shown);
        EXPECT_TRUE(QKeySequence::mnemonic(entry).isEmpty()) << c.name;
    }
}

}  // namespace
