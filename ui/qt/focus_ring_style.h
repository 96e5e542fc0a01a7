#pragma once

#include <QProxyStyle>

// The desktop's style, with a ring in the highlight colour around the control that has the focus,
// whether the focus came from the keyboard or not. Styles that show the focus only after a Tab,
// or draw it like the default-button look, leave a keyboard user guessing which control a Space
// presses.
class FocusRingStyle final : public QProxyStyle {
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override;
};
