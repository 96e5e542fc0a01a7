#include "ui/qt/receiver_menu.h"

#include <QActionGroup>
#include <QMenu>
#include <QWidget>

#include "receiver/receiver_switch.h"
#include "ui/qt/plain_text.h"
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
    menu.addSeparator();
    QAction* sound = menu.addAction("Play the radio's sound");
    sound->setObjectName("playSound");
    sound->setCheckable(true);
    sound->setChecked(receivers->soundPlayed());

    QAction* chosen = menu.exec(where);
    if (chosen == sound) {
        logic.playSound(sound->isChecked());
    } else if (chosen && chosen->data().toString().toStdString() != receivers->currentChoice()) {
        logic.chooseReceiver(chosen->data().toString().toStdString());
    }
}

}  // namespace

void addReceiverMenu(QWidget& window, TunerDialog& logic) {
    window.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&window, &QWidget::customContextMenuRequested, &window,
                     [&window, &logic](const QPoint& position) {
                         showMenu(window, logic, window.mapToGlobal(position));
                     });
}
