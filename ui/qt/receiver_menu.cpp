/*
 * Builds the receiver menu afresh at each request, runs it modally and acts on the receiver or
 * sound choice once it has closed. Mouse requests arrive as customContextMenuRequested, keyboard
 * ones through an event filter or the Shift+F10 shortcut, and both paths end in showMenu. While
 * the menu is open, a change of the offers is queued to it and refills the receivers in place.
 */
#include "ui/qt/receiver_menu.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QMenu>
#include <QShortcut>
#include <QWidget>

#include "receiver/receiver_switch.h"
#include "ui/qt/listener_menu.h"
#include "ui/qt/plain_text.h"
#include "ui/qt/recording_menu.h"
#include "ui/qt/survey_menu.h"
#include "ui/qt/time_shift_menu.h"
#include "ui/tuner_dialog.h"

namespace {

// The receivers offered, the one driven checked, in place of those offered before and ahead of
// `before` (at the end where it is null).
void fillReceivers(QMenu& menu, QActionGroup& group, const ReceiverSwitch& receivers,
                   QAction* before) {
    // actions() returns a list of its own, so the loop is not disturbed when each deleted action
    // leaves the group and the menu.
    qDeleteAll(group.actions());
    for (const ReceiverOffer& offer : receivers.offers()) {
        auto* action = new QAction(plainMenuEntry(offer.label), &menu);
        action->setCheckable(true);
        action->setChecked(offer.choice == receivers.currentChoice());
        action->setData(QString::fromStdString(offer.choice));
        menu.insertAction(before, action);
        // The group is exclusive by default, so checking one receiver unchecks the others.
        group.addAction(action);
    }
}

void showMenu(QWidget& window, TunerDialog& logic, const QPoint& where) {
    ReceiverSwitch* receivers = logic.receivers();
    if (!receivers) {
        return;
    }
    QMenu menu(&window);
    menu.setObjectName("receiverMenu");
    auto* group = new QActionGroup(&menu);
    fillReceivers(menu, *group, *receivers, nullptr);
    QAction* sound = nullptr;
    if (receivers->soundChoiceApplies()) {
        menu.addSeparator();
        sound = menu.addAction("Play the radio's sound");
        sound->setObjectName("playSound");
        sound->setCheckable(true);
        sound->setChecked(receivers->soundPlayed());
    }
    addListenerEntries(menu, logic);
    addRecordingEntries(menu, window, logic);
    addTimeShiftEntries(menu, logic);
    addSurveyEntries(menu, logic);

    // Sticks on the network are found while the menu is open: it shows them as they come.
    QAction* afterReceivers = menu.actions().value(group->actions().size());
    // The anchor is the entry right after the receivers: with three of them, the action at index
    // 3. value() gives null when nothing follows, and fillReceivers then appends.
    receivers->watchOffers([&menu, group, receivers, afterReceivers] {
        // Queued, so the actions are changed on the menu's own thread whichever thread reports the
        // offers. With the menu as context, a call still pending when it is destroyed is dropped.
        QMetaObject::invokeMethod(
            &menu,
            [&menu, group, receivers, afterReceivers] {
                fillReceivers(menu, *group, *receivers, afterReceivers);
            },
            Qt::QueuedConnection);
    });
    QAction* chosen = menu.exec(where);
    // The watcher refers to the menu and its group, so it has to go before they do at the end of
    // this function.
    receivers->watchOffers({});
    // A dismissed menu gives null, and so does `sound` where it was not offered; without the first
    // test the two would match. An entry such as "Record" matches neither branch and acts through
    // its own connection.
    if (chosen && chosen == sound) {
        logic.playSound(sound->isChecked());
    } else if (chosen && chosen->actionGroup() == group &&
               chosen->data().toString().toStdString() != receivers->currentChoice()) {
        logic.chooseReceiver(chosen->data().toString().toStdString());
    }
}

// The menu asked for from the keyboard opens at the control with the focus, whichever it is:
// the frequency field would otherwise open its text menu on the Menu key.
class KeyboardMenu final : public QObject {
public:
    KeyboardMenu(QWidget& window, TunerDialog& logic)
        : QObject(&window), window_(window), logic_(logic) {}

    void openAtFocus() {
        // With no focus in the window the menu opens at the window's own lower left corner.
        QWidget* focus = window_.focusWidget() ? window_.focusWidget() : &window_;
        showMenu(window_, logic_, focus->mapToGlobal(focus->rect().bottomLeft()));
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::ContextMenu ||
            static_cast<QContextMenuEvent*>(event)->reason() != QContextMenuEvent::Keyboard) {
            // Requests by mouse go on to the widgets and come back through the window's
            // customContextMenuRequested.
            return false;
        }
        openAtFocus();
        return true;
    }

private:
    QWidget& window_;
    TunerDialog& logic_;
};

}  // namespace

void addReceiverMenu(QWidget& window, TunerDialog& logic) {
    window.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&window, &QWidget::customContextMenuRequested, &window,
                     [&window, &logic](const QPoint& position) {
                         showMenu(window, logic, window.mapToGlobal(position));
                     });
    auto* keyboard = new KeyboardMenu(window, logic);
    // Covers the controls that exist at this call, so it belongs after the window has been filled;
    // a control added later gets no filter.
    for (QWidget* control : window.findChildren<QWidget*>()) {
        control->installEventFilter(keyboard);
    }
    window.installEventFilter(keyboard);
    QObject::connect(new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), &window),
                     &QShortcut::activated, keyboard, &KeyboardMenu::openAtFocus);
}
