/*
 * Adds the entry that opens the survey window. The menu's parent becomes that window's owner, so a
 * menu without a parent gets no entry.
 */
#include "ui/qt/survey_menu.h"

#include <QMenu>

#include "ui/qt/survey_window.h"

void addSurveyEntries(QMenu& menu, TunerDialog& tuner) {
    QWidget* owner = menu.parentWidget();
    if (!owner) {
        return;
    }
    menu.addSeparator();
    QAction* find = menu.addAction(QStringLiteral("Find stations…"));
    find->setObjectName("findStations");
    QObject::connect(find, &QAction::triggered, owner,
                     [owner, &tuner] { SurveyWindow::openFor(*owner, tuner); });
}
