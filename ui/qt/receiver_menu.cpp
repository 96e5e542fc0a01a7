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

void showMenu(QWidget& window, TunerDialog& logic, const QPoint& where) {
    ReceiverSwitch* receivers = logic.receivers();
    if (!receivers) {
        return;
    }
    QMenu menu(&window);
    menu.setObjectName("receiverMenu");
    auto* group = new QActionGroup(&menu);
    for (const ReceiverOffer& offer : receivers->offers()) {
        QAction* action = menu.addAction(plainMenuEntry(offer.label));
        action->setCheckable(true);
        action->setChecked(offer.choice == receivers->currentChoice());
        action->setData(QString::fromStdString(offer.choice));
        group->addAction(action);
    }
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

    QAction* chosen = menu.exec(where);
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
        QWidget* focus = window_.focusWidget() ? window_.focusWidget() : &window_;
        showMenu(window_, logic_, focus->mapToGlobal(focus->rect().bottomLeft()));
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::ContextMenu ||
            static_cast<QContextMenuEvent*>(event)->reason() != QContextMenuEvent::Keyboard) {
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
    for (QWidget* control : window.findChildren<QWidget*>()) {
        control->installEventFilter(keyboard);
    }
    window.installEventFilter(keyboard);
    QObject::connect(new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), &window),
                     &QShortcut::activated, keyboard, &KeyboardMenu::openAtFocus);
}
