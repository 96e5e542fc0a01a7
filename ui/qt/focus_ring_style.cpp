#include "ui/qt/focus_ring_style.h"

#include <QPainter>
#include <QStyleOption>

namespace {

constexpr int RING_WIDTH = 2;
constexpr int DOTS_INSET = 4;

void drawRing(const QStyleOption& option, QPainter& painter) {
    if (!(option.state & QStyle::State_HasFocus)) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(option.palette.color(QPalette::Highlight), RING_WIDTH));
    painter.setBrush(Qt::NoBrush);
    // The pen straddles the path: inset by half its width so the whole ring lies inside.
    painter.drawRect(
        QRectF(option.rect)
            .adjusted(RING_WIDTH / 2.0, RING_WIDTH / 2.0, -RING_WIDTH / 2.0, -RING_WIDTH / 2.0));
    // A dotted line inside in the text's colour tells the ring from a default button's frame
    // without relying on colour.
    painter.setPen(QPen(option.palette.color(QPalette::ButtonText), 1, Qt::DotLine));
    painter.drawRect(
        option.rect.adjusted(DOTS_INSET, DOTS_INSET, -DOTS_INSET - 1, -DOTS_INSET - 1));
    painter.restore();
}

}  // namespace

void FocusRingStyle::drawControl(ControlElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element == CE_PushButton) {
        drawRing(*option, *painter);
    }
}

void FocusRingStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                        QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control == CC_Slider) {
        drawRing(*option, *painter);
    }
}
