/*
 * Adds "Pause" and "Live" where the tuner can shift time. Their state is read once, as the menu is
 * built, and a click goes straight to the tuner.
 */
#include "ui/qt/time_shift_menu.h"

#include <QMenu>

#include "ui/tuner_dialog.h"

// "Pause" is checked while paused; unchecking it plays on from where it paused.
void addTimeShiftEntries(QMenu& menu, TunerDialog& logic) {
    if (!logic.canTimeShift()) {
        return;
    }
    menu.addSeparator();
    QAction* pause = menu.addAction("Pause");
    pause->setObjectName("pause");
    pause->setCheckable(true);
    pause->setChecked(logic.paused());
    QObject::connect(pause, &QAction::triggered, &menu,
                     [&logic](bool checked) { checked ? logic.pause() : logic.play(); });
    QAction* live = menu.addAction("Live");
    live->setObjectName("live");
    // While paused, "Live" can be chosen even if the delay still counts 0.
    live->setEnabled(logic.behindLive().count() > 0 || logic.paused());
    QObject::connect(live, &QAction::triggered, &menu, [&logic] { logic.goLive(); });
}
