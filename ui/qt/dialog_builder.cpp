/*
 * Builds the tuner dialog's widgets from a template of items measured in font-dependent dialog
 * units. buildDialog takes the units from the dialog's font, enlarges them until the pictures fit,
 * fixes the window's size, then creates and places a widget for each item. The dialog owns the
 * widgets as their parent; the returned list only pairs them with their items.
 */
#include "ui/qt/dialog_builder.h"

#include <QFontMetricsF>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyleOptionButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ui/qt/pointers.h"

namespace {

// Looks like a default button without acting as one: Enter belongs to the frequency field.
class DefaultLookButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void initStyleOption(QStyleOptionButton* option) const override {
        QPushButton::initStyleOption(option);
        // Set after the base class has filled the option, and used for drawing only.
        option->features |= QStyleOptionButton::DefaultButton;
    }
};

// One wheel notch is one volume level: Qt's default of three lines per notch would jump from
// the quietest level to the loudest.
class VolumeSlider final : public QSlider {
public:
    using QSlider::QSlider;

protected:
    void wheelEvent(QWheelEvent* event) override {
        QPoint delta = event->angleDelta();
        // Vertical movement wins over horizontal. Three events of 50 add up to 150: one step of
        // 120 is taken and 30 stays for the next event.
        pendingDelta_ += delta.y() != 0 ? delta.y() : delta.x();
        for (; pendingDelta_ >= QWheelEvent::DefaultDeltasPerStep;
             pendingDelta_ -= QWheelEvent::DefaultDeltasPerStep) {
            triggerAction(SliderSingleStepAdd);
        }
        for (; pendingDelta_ <= -QWheelEvent::DefaultDeltasPerStep;
             pendingDelta_ += QWheelEvent::DefaultDeltasPerStep) {
            triggerAction(SliderSingleStepSub);
        }
        // Accepted even when no step was due, so the event does not pass on to the parent.
        event->accept();
    }

private:
    int pendingDelta_ = 0;  // a touchpad sends fractions of a notch
};

QWidget* createButton(const DialogItem& item, QWidget* parent) {
    QPushButton* button = (item.style & BS_DEFAULT) ? new DefaultLookButton(item.text, parent)
                                                    : new QPushButton(item.text, parent);
    // Inside a QDialog, push buttons are otherwise auto-default and Enter could press one.
    button->setAutoDefault(false);
    return button;
}

QWidget* createStatic(const DialogItem& item, QWidget* parent) {
    switch (item.style & SS_KIND_MASK) {
        case SS_FGNDFRAME: {
            auto* frame = new QFrame(parent);
            frame->setFrameStyle(QFrame::Box | QFrame::Plain);
            return frame;
        }
        case SS_ICON: {
            auto* icon = new QLabel(parent);
            icon->setAlignment(Qt::AlignCenter);
            icon->setPixmap(pointerPixmap(templatePicture(item), parent->devicePixelRatioF()));
            return icon;
        }
        default: {
            auto* label = new QLabel(item.text, parent);
            // Text that looks like markup is shown as it is.
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignTop |
                                ((item.style & DT_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft));
            return label;
        }
    }
}

QWidget* createSlider(QWidget* parent) {
    auto* slider = new VolumeSlider(Qt::Horizontal, parent);
    // Positions start at 0, so the last lies one spacing short of the product: three increments
    // spaced 10 would give 0, 10 and 20.
    slider->setRange(0, (SLIDER_INCREMENTS - 1) * SLIDER_SPACING);
    slider->setSingleStep(SLIDER_SPACING);
    slider->setPageStep(SLIDER_SPACING);
    slider->setTickPosition(QSlider::NoTicks);
    return slider;
}

QWidget* createControl(const DialogItem& item, QWidget* parent) {
    switch (item.controlClass) {
        case ControlClass::button:
            return createButton(item, parent);
        case ControlClass::entryField:
            return new QLineEdit(item.text, parent);
        case ControlClass::slider:
            return createSlider(parent);
        case ControlClass::staticControl:
        case ControlClass::frame:
            return createStatic(item, parent);
    }
    // buildDialog uses the result unchecked, so a new control class needs a case above.
    return nullptr;
}

// The pictures keep their size in pixels whatever the font: where the font is small, the units grow
// until each picture fits inside its place. One pixel to spare, as each edge rounds on its own.
DialogUnits fittingPictures(DialogUnits units) {
    for (const DialogItem& item : tunerControls()) {
        if (isIconItem(item)) {
            // A 32 pixel picture in a place 20 units wide needs at least 33 / 20 = 1.65 pixels a
            // unit. The units only grow, so pictures already fitted still fit, and the whole
            // dialog grows along.
            units.x = std::max(units.x, (POINTER_SIZE + 1.0) / item.cx);
            units.y = std::max(units.y, (POINTER_SIZE + 1.0) / item.cy);
        }
    }
    return units;
}

}  // namespace

bool isIconItem(const DialogItem& item) {
    return item.controlClass == ControlClass::staticControl &&
           (item.style & SS_KIND_MASK) == SS_ICON;
}

// "#3" names pointer 3.
std::uint16_t templatePicture(const DialogItem& item) {
    // The first character is skipped unchecked, so this is for icon items only. No number after it
    // gives 0.
    return static_cast<std::uint16_t>(std::atoi(item.text + 1));
}

DialogUnits dialogUnitsOf(const QFont& font) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    QFontMetricsF metrics(font);
    double averageWidth = metrics.horizontalAdvance(alphabet) / (sizeof alphabet - 1);
    // A unit is a quarter of the average letter width and an eighth of the font height: letters 8
    // wide and 16 high give 2 by 2 pixels. The subtraction leaves out the terminating zero.
    return {averageWidth / 4, metrics.height() / 8};
}

QRect pixelRect(const DialogItem& item, const DialogUnits& units, int clientHeight) {
    int left = static_cast<int>(std::lround(item.x * units.x));
    // Edges are rounded, not widths, so neighbours stay flush: at 1.5 pixels a unit, x 10 and cx 5
    // end at 23, where an item at x 15 begins.
    int right = static_cast<int>(std::lround((item.x + item.cx) * units.x));
    // Template heights count upwards from the bottom: in a client height of 100, y 10 and cy 20
    // span 70 to 90 from the top.
    int top = static_cast<int>(std::lround((clientHeight - item.y - item.cy) * units.y));
    int bottom = static_cast<int>(std::lround((clientHeight - item.y) * units.y));
    return {left, top, right - left, bottom - top};
}

std::vector<BuiltControl> buildDialog(QWidget& dialog) {
    const DialogItem& frame = tunerFrame();
    DialogUnits units = fittingPictures(dialogUnitsOf(dialog.font()));
    dialog.setWindowTitle(frame.text);
    dialog.setObjectName(frame.name);
    dialog.setFixedSize(static_cast<int>(std::lround(frame.cx * units.x)),
                        static_cast<int>(std::lround(frame.cy * units.y)));

    std::vector<BuiltControl> built;
    built.reserve(tunerControls().size());
    for (const DialogItem& item : tunerControls()) {
        QWidget* widget = createControl(item, &dialog);
        widget->setObjectName(item.name);
        widget->setGeometry(pixelRect(item, units, frame.cy));
        built.push_back({&item, widget});
    }
    return built;
}
