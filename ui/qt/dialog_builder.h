#pragma once

#include <QRect>
#include <QWidget>

#include <vector>

#include "resources/dialog_template.h"

// Dialog units of a font: a quarter of its average character width across, an eighth of its
// height up, so the layout keeps its proportions at any font size.
struct DialogUnits {
    double x;
    double y;
};
DialogUnits dialogUnitsOf(const QFont& font);

// Where an item lies in a client area of the given height (dialog units; y counted downward
// in the result).
QRect pixelRect(const DialogItem& item, const DialogUnits& units, int clientHeight);

struct BuiltControl {
    const DialogItem* item;
    QWidget* widget;
};

bool isIconItem(const DialogItem& item);
// The picture an icon shows when it is created.
std::uint16_t templatePicture(const DialogItem& item);

// Creates the controls of the template as children of `dialog`, in template order, placed and
// named after their items, and sizes the dialog to the frame's client area. The dialog units are
// those of the dialog's font, or larger where the pictures would not fit their places.
std::vector<BuiltControl> buildDialog(QWidget& dialog);
