/*
 * Appends checkable entries to a menu for the settings that the receiver in use offers, and passes
 * each choice on to the dialog logic. The check marks are set from the current settings while the
 * entries are built. The callbacks keep a reference to the logic, so it must outlive the menu.
 */
#include "ui/qt/listener_menu.h"

#include <QActionGroup>
#include <QMenu>

#include "receiver/receiver_switch.h"
#include "ui/tuner_dialog.h"

namespace {

QAction* addChoice(QMenu& menu, QActionGroup& group, const QString& text, const QString& name,
                   bool checked) {
    QAction* action = menu.addAction(text);
    action->setObjectName(name);
    action->setCheckable(true);
    action->setChecked(checked);
    group.addAction(action);
    return action;
}

// The group is exclusive by default, so checking one value unchecks the other. With a setting
// other than 50 or 75, neither starts checked.
void addDeemphasis(QMenu& menu, TunerDialog& logic, const ListenerSettings& settings) {
    auto* group = new QActionGroup(&menu);
    for (int microseconds : {50, 75}) {
        QAction* action = addChoice(
            menu, *group, QString::fromUtf8("De-emphasis %1 \u00b5s").arg(microseconds),
            QStringLiteral("deemphasis%1").arg(microseconds),
            settings.deemphasisMicroseconds() == microseconds);
        // Connected to triggered rather than toggled: setChecked() does not emit it, so only a
        // choice in the menu reaches the logic.
        QObject::connect(action, &QAction::triggered, &menu,
                         [&logic, microseconds] { logic.setDeemphasis(microseconds); });
    }
}

void addBands(QMenu& menu, TunerDialog& logic, const std::vector<BandChoice>& bands) {
    QMenu* sub = menu.addMenu(QStringLiteral("Band"));
    sub->setObjectName(QStringLiteral("bandMenu"));
    auto* group = new QActionGroup(sub);
    for (const BandChoice& choice : bands) {
        // The callback runs after the caller's vector of bands is gone, so it captures its own
        // copy of the name.
        std::string name = choice.name;
        QAction* action =
            addChoice(*sub, *group, QString::fromUtf8(choice.label),
                      QStringLiteral("band:%1").arg(choice.name), logic.band() == choice.band);
        QObject::connect(action, &QAction::triggered, &menu,
                         [&logic, name] { logic.chooseBand(name); });
    }
}

}  // namespace

void addListenerEntries(QMenu& menu, TunerDialog& logic) {
    ReceiverSwitch* receivers = logic.receivers();
    ListenerSettings* settings = receivers ? receivers->listenerSettings() : nullptr;
    if (!settings) {
        return;
    }
    bool deemphasis = settings->deemphasisOffered();
    bool mono = settings->forcedMonoOffered();
    std::vector<BandChoice> bands = settings->bandsOffered();
    // A single band is no choice. Leaving before the separator is added keeps a menu without
    // entries from ending in a stray line.
    if (!deemphasis && !mono && bands.size() < 2) {
        return;
    }
    menu.addSeparator();
    if (deemphasis) {
        addDeemphasis(menu, logic, *settings);
    }
    if (mono) {
        QAction* action = menu.addAction(QStringLiteral("Play in mono"));
        action->setObjectName(QStringLiteral("forcedMono"));
        action->setCheckable(true);
        action->setChecked(settings->forcedMono());
        QObject::connect(action, &QAction::triggered, &menu,
                         [&logic](bool checked) { logic.setForcedMono(checked); });
    }
    if (bands.size() >= 2) {
        addBands(menu, logic, bands);
    }
}
