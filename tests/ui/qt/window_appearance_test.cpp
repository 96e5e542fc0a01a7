/*
 * Checks how the tuner window is painted, by grabbing it as an image and comparing pixels and
 * sizes. A test first sets the application's font or palette, then opens the window, because the
 * layout and colours under test come from what holds at that moment. Tuning a station and ticking
 * once brings up the signal and stereo pictures, which are then cut out of the grab and compared
 * with the original pictures. Font and palette belong to the whole process, so the fixture puts
 * them back after the test.
 */
#include <QApplication>
#include <QPushButton>

#include <cmath>

#include "resources/resource_ids.h"
#include "ui/qt/tuner_window_fixture.h"

namespace {

// Qt counts images of different formats as unequal, so both this and pointerImage convert to RGB32
// before a comparison.
QImage picture(QWidget* widget) {
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// What the window shows of a picture: the pointer-sized square at the centre of its place.
QImage shownPicture(const QImage& window, QRect place) {
    // Half the surplus goes on the near side: a place 8 pixels wider than the picture starts the
    // copy 4 pixels in.
    return window.copy(place.left() + (place.width() - POINTER_SIZE) / 2,
                       place.top() + (place.height() - POINTER_SIZE) / 2, POINTER_SIZE,
                       POINTER_SIZE);
}

QImage pointerImage(std::uint16_t pointerId) {
    return pointerPixmap(pointerId, 1).toImage().convertToFormat(QImage::Format_RGB32);
}

struct WindowAppearanceTest : TunerWindowTest {
    QFont originalFont = QApplication::font();
    QPalette originalPalette = QApplication::palette();

    // The window goes first, so it need not follow the font and palette being restored.
    void TearDown() override {
        window.reset();
        QApplication::setFont(originalFont);
        QApplication::setPalette(originalPalette);
    }

    void tuneStereoStation() {
        state.currentFrequency = 8810;
        logic->retuneAndShow();
        tick();
    }
};

TEST_F(WindowAppearanceTest, EveryPictureFitsInsideItsPlaceAtAnyFontSize) {
    for (int pixelSize : {6, 8, 11, 13, 16, 20, 27, 40}) {
        QFont font = originalFont;
        font.setPixelSize(pixelSize);
        QApplication::setFont(font);
        open();
        tuneStereoStation();
        QImage shot = picture(window.get());
        const struct {
            const char* icon;
            std::uint16_t pointer;
        } icons[] = {{"ICO_SIGNAL", PTR_SIGNAL}, {"ICO_STEREO", PTR_STEREO}};
        for (const auto& [icon, pointer] : icons) {
            QRect place = find(icon)->geometry();
            SCOPED_TRACE(testing::Message() << icon << " at " << pixelSize << " px");
            EXPECT_GE(place.width(), POINTER_SIZE);
            EXPECT_GE(place.height(), POINTER_SIZE);
            EXPECT_TRUE(window->rect().contains(place));
            // Direct children share the window's coordinates with the place, so their rectangles
            // can be compared as they are.
            for (QWidget* other : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (other != find(icon)) {
                    EXPECT_FALSE(place.intersects(other->geometry()))
                        << other->objectName().toStdString();
                }
            }
            // Exact equality fails if the picture is scaled, clipped or painted over.
            EXPECT_EQ(shownPicture(shot, place), pointerImage(pointer));
        }
    }
}

TEST_F(WindowAppearanceTest, LargeFontsKeepTheirOwnDialogUnits) {
    QFont font = originalFont;
    font.setPixelSize(40);
    QApplication::setFont(font);
    open();
    DialogUnits units = dialogUnitsOf(font);
    // Units are multiplied out before the one rounding: 101 units of 2.25 pixels make 227.25,
    // hence 227.
    EXPECT_EQ(window->width(), std::lround(tunerFrame().cx * units.x));
    EXPECT_EQ(window->height(), std::lround(tunerFrame().cy * units.y));
}

TEST_F(WindowAppearanceTest, FollowsADarkPaletteWhileThePicturesKeepTheirColours) {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(35, 38, 41));
    dark.setColor(QPalette::WindowText, QColor(239, 240, 241));
    dark.setColor(QPalette::Base, QColor(27, 30, 32));
    dark.setColor(QPalette::Text, QColor(239, 240, 241));
    dark.setColor(QPalette::Button, QColor(49, 54, 59));
    dark.setColor(QPalette::ButtonText, QColor(239, 240, 241));
    dark.setColor(QPalette::Highlight, QColor(61, 174, 233));
    QApplication::setPalette(dark);
    open();
    tuneStereoStation();
    QImage shot = picture(window.get());

    EXPECT_EQ(shot.pixelColor(0, 0), dark.color(QPalette::Window));
    QImage label = picture(find("TXT_VOLUME"));
    int light = 0;
    int black = 0;
    for (int y = 0; y < label.height(); ++y) {
        for (int x = 0; x < label.width(); ++x) {
            // The text colour has lightness 240, halfway between 239 and 241, and the window
            // colour 38, so 200 separates glyphs from background.
            light += label.pixelColor(x, y).lightness() > 200;
            black += label.pixelColor(x, y) == Qt::black;
        }
    }
    EXPECT_GT(light, 0);
    // No colour set above is pure black, so a black pixel would mean text that ignored the
    // palette.
    EXPECT_EQ(black, 0);
    EXPECT_EQ(shownPicture(shot, find("ICO_SIGNAL")->geometry()), pointerImage(PTR_SIGNAL));
    EXPECT_EQ(shownPicture(shot, find("ICO_STEREO")->geometry()), pointerImage(PTR_STEREO));
}

}  // namespace
