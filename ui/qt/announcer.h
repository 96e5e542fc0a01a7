#pragma once

#include <QString>

class QWidget;

// Tells screen readers short news wherever the focus is: the message shows as a notification,
// which Orca speaks at once, where the new name of an image without the focus goes unspoken.
// The notification is an empty, hidden child of the window, so nothing on screen changes.
void addAnnouncer(QWidget& window);

// Nothing happens for a window without an announcer.
void announce(QWidget& window, const QString& message);
