#include "ui/qt/announcer.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace {

class Announcement final : public QWidget {
public:
    QString message;
    QStringList pending;
};

class AnnouncementAccessible final : public QAccessibleWidget {
public:
    explicit AnnouncementAccessible(Announcement* widget)
        : QAccessibleWidget(widget, QAccessible::Notification) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const QString& message = static_cast<Announcement*>(widget())->message;
            return message.isEmpty() ? QStringLiteral("Tuner news") : message;
        }
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* announcementFactory(const QString&, QObject* object) {
    if (auto* announcement = dynamic_cast<Announcement*>(object)) {
        return new AnnouncementAccessible(announcement);
    }
    return nullptr;
}

}  // namespace

void addAnnouncer(QWidget& window) {
    static const bool installed = (QAccessible::installFactory(announcementFactory), true);
    (void)installed;
    auto* announcement = new Announcement;
    announcement->hide();
    announcement->setGeometry({});
    announcement->setParent(&window);
    // With a screen reader already running, its interface was made while it was still being
    // built as a plain widget: made afresh, it is a notification.
    if (QAccessibleInterface* early = QAccessible::queryAccessibleInterface(announcement);
        early && early->role() != QAccessible::Notification) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(early));
    }
}

void announce(QWidget& window, const QString& message) {
    Announcement* announcement = nullptr;
    for (QObject* child : window.children()) {
        announcement = announcement ? announcement : dynamic_cast<Announcement*>(child);
    }
    if (!announcement) {
        return;
    }
    // A screen reader reads the name after the event, by which time a second message of the
    // same moment (both indicators changed at one tick) would have replaced the first: news of
    // one moment goes out as one message.
    announcement->pending.append(message);
    if (announcement->pending.size() > 1) {
        return;
    }
    QMetaObject::invokeMethod(
        announcement,
        [announcement] {
            // Its name is read when it shows; a name change would be news a second time.
            announcement->message = announcement->pending.join(QStringLiteral(", "));
            announcement->pending.clear();
            QAccessibleEvent shown(announcement, QAccessible::ObjectShow);
            QAccessible::updateAccessibility(&shown);
        },
        Qt::QueuedConnection);
}
