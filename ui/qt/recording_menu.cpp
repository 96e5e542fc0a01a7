/*
 * Offers recording in the menu and keeps the recordings going while the window exists. Whatever
 * text start, stop, timersText or tick returns goes through tell, which shows it as a notice.
 * followRecordings sets the folder first, before the event loop can deliver the first text or
 * tick.
 */
#include "ui/qt/recording_menu.h"

#include <QDir>
#include <QMenu>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include "receiver/receiver_switch.h"
#include "ui/dialog_window.h"
#include "ui/qt/timed_recording_dialog.h"
#include "ui/recordings.h"
#include "ui/tuner_dialog.h"

namespace {

constexpr int TICK_MS = 1000;

void tell(QWidget& window, const std::string& text) {
    // An empty text means there is nothing to say, and a window that is not a DialogWindow gets no
    // notice.
    if (auto* dialog = dynamic_cast<DialogWindow*>(&window); dialog && !text.empty()) {
        dialog->showNotice(text);
    }
}

// $XDG_MUSIC_DIR/kxtune; without a music folder, ~/Music/kxtune.
std::string recordingFolder() {
    QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (music.isEmpty()) {
        music = QDir::home().filePath(QStringLiteral("Music"));
    }
    // Not toStdString(): Qt's copy of the string code lies in libstdc++, whose pages this one
    // call at start-up would map.
    QByteArray folder = QDir(music).filePath(QStringLiteral("kxtune")).toUtf8();
    return std::string(folder.constData(), static_cast<std::size_t>(folder.size()));
}

}  // namespace

void addRecordingEntries(QMenu& menu, QWidget& window, TunerDialog& logic) {
    Recordings* recordings = logic.recordings();
    // The order matters: playedSound() is asked through receivers(), which may be null.
    if (!recordings || !logic.receivers() || !logic.receivers()->playedSound()) {
        return;
    }
    menu.addSeparator();
    QAction* record = menu.addAction(QStringLiteral("Record"));
    record->setObjectName("record");
    record->setCheckable(true);
    record->setChecked(recordings->recording());
    // `on` is the state after the click: an entry shown unchecked arrives as true and starts a
    // recording, a checked one as false and stops it.
    QObject::connect(record, &QAction::triggered, &window, [&window, recordings](bool on) {
        tell(window, on ? recordings->start() : recordings->stop());
    });
    QAction* timed = menu.addAction(QStringLiteral("Timed recording…"));
    timed->setObjectName("timedRecording");
    QObject::connect(timed, &QAction::triggered, &window,
                     [&window, &logic] { askForTimedRecording(window, logic); });
}

void followRecordings(QWidget& window, TunerDialog& logic) {
    Recordings* recordings = logic.recordings();
    if (!recordings) {
        return;
    }
    recordings->useFolder(recordingFolder());
    // Told once the window is up.
    QTimer::singleShot(0, &window,
                       [&window, recordings] { tell(window, recordings->timersText()); });
    // The window owns the timer and is the context of the connection, so the ticks end with it.
    // The recordings are held by plain pointer and must last as long.
    auto* ticks = new QTimer(&window);
    QObject::connect(ticks, &QTimer::timeout, &window,
                     [&window, recordings] { tell(window, recordings->tick()); });
    ticks->start(TICK_MS);
}
