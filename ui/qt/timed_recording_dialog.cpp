/*
 * Asks in a modal dialog for a start time, a length and a station, then turns the answers into a
 * RecordingTimer for the recordings to take on. The function returns without a trace if the dialog
 * is cancelled. Otherwise a message box shows either the description of the timer or the problem
 * that addTimer reported.
 */
#include "ui/qt/timed_recording_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QMessageBox>
#include <QSpinBox>
#include <QTime>
#include <QTimeEdit>

#include "ui/frequency_text.h"
#include "ui/recordings.h"
#include "ui/tuner_dialog.h"

namespace {

QString inMhz(Frequency frequency) {
    char text[FORMATTED_FREQUENCY_SIZE];
    formatFrequencyText(text, frequency);
    return QString::fromLatin1(text) + QStringLiteral(" MHz");
}

}  // namespace

void askForTimedRecording(QWidget& window, TunerDialog& logic) {
    Recordings* recordings = logic.recordings();
    QDialog dialog(&window);
    dialog.setObjectName("timedRecordingDialog");
    dialog.setWindowTitle(QStringLiteral("Timed recording"));
    auto* form = new QFormLayout(&dialog);
    // One minute ahead, because a start in the minute already running counts as past and would
    // mean tomorrow. Opened at 14:30:20, the field shows 14:31.
    auto* start = new QTimeEdit(QTime::currentTime().addSecs(60), &dialog);
    start->setObjectName("start");
    start->setDisplayFormat(QStringLiteral("HH:mm"));
    auto* minutes = new QSpinBox(&dialog);
    minutes->setObjectName("minutes");
    minutes->setRange(1, LONGEST_TIMED_RECORDING / 60);
    minutes->setValue(60);
    minutes->setSuffix(QStringLiteral(" min"));
    auto* station = new QComboBox(&dialog);
    station->setObjectName("station");
    // Read once, so that the entry shown and the timer made from it agree even if the tuner moves
    // while the dialog is open.
    Frequency now = logic.state().currentFrequency;
    station->addItem(inMhz(now), QVariant::fromValue(0));
    for (int preset = 1; preset <= PRESET_COUNT; ++preset) {
        // Empty presets are left out, so an entry's place in the list is not its preset number;
        // the number travels as item data, with 0 for the frequency tuned now.
        if (Frequency stored = logic.state().presets[preset - 1]) {
            station->addItem(QStringLiteral("Preset %1: %2").arg(preset).arg(inMhz(stored)),
                             QVariant::fromValue(preset));
        }
    }
    form->addRow(QStringLiteral("Start at"), start);
    form->addRow(QStringLiteral("Length"), minutes);
    form->addRow(QStringLiteral("Station"), station);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    RecordingTimer timer;
    QTime at = start->time();
    // Reckoned from the moment the dialog was accepted, not from when it opened.
    timer.start = nextOccurrence(at.hour() * 60 + at.minute(), std::chrono::system_clock::now());
    timer.seconds = static_cast<std::uint32_t>(minutes->value()) * 60;
    timer.preset = static_cast<std::uint8_t>(station->currentData().toInt());
    // A timer names its station one way only: by preset number with frequency 0, or by frequency
    // with preset 0.
    timer.frequency = timer.preset == 0 ? now : 0;
    std::string problem = recordings->addTimer(timer);
    QMessageBox box(
        QMessageBox::NoIcon, window.windowTitle(),
        QString::fromStdString(problem.empty() ? "Set: " + describeTimer(timer) : problem),
        QMessageBox::Ok, &window);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
