#include "ui/qt/tuner_window.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>

#include <algorithm>
#include <cstring>

#include "resources/resource_ids.h"
#include "ui/qt/announcer.h"
#include "ui/qt/plain_text.h"
#include "ui/qt/pointers.h"
#include "ui/qt/receiver_menu.h"
#include "ui/qt/recording_menu.h"
#include "ui/qt/station_strip.h"
#include "ui/qt/window_accessibility.h"
#include "ui/tuner_dialog.h"

namespace {

constexpr std::uint16_t CARRIAGE_RETURN = 13;
constexpr std::uint16_t FOREIGN_TIMER = 0;
constexpr std::uint16_t STATUS_TIMER = TIMER_STATUS;

}  // namespace

TunerWindow::TunerWindow(TunerDialog& logic)
    : logic_(logic), presetNames_(logic.presetNameRecord()) {
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    controls_ = buildDialog(*this);
    dialogSize_ = size();
    connectControls();
    // Precise: a coarse timer may fire a little early, and a step must settle its full time.
    stepTimer_.setSingleShot(true);
    stepTimer_.setTimerType(Qt::PreciseTimer);
    connect(&stepTimer_, &QTimer::timeout, this, [this] {
        std::function<void()> step = std::move(nextStep_);
        nextStep_ = nullptr;
        step();
    });
    addReceiverMenu(*this, logic_);
    followRecordings(*this, logic_);
    // The close request's own path, so the settings are saved as on any close.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this), &QShortcut::activated, this,
            &QWidget::close);
    makeAccessible(*this, controls_);
    describeTunerState(controls_, logic_.state().presets, logic_.setMode(), presetNames_);
    fitStrip();
}

TunerWindow::~TunerWindow() {
    presetNames_.keep();
    logic_.destroy();
}

void TunerWindow::connectControls() {
    for (const BuiltControl& built : controls_) {
        if (auto* button = qobject_cast<QPushButton*>(built.widget)) {
            std::uint16_t id = built.item->id;
            connect(button, &QPushButton::clicked, this, [this, id] { logic_.command(id); });
        }
        if (auto* slider = qobject_cast<QSlider*>(built.widget)) {
            std::uint16_t id = built.item->id;
            connect(slider, &QSlider::valueChanged, this, [this, slider, id](int position) {
                logic_.control(id, slider->isSliderDown() ? SLN_SLIDERTRACK : SLN_CHANGE,
                               static_cast<std::uint32_t>(position));
            });
            // The arm comes to rest on the nearest increment, as the volume has only four levels.
            connect(slider, &QSlider::sliderReleased, this, [this, slider, id] {
                int increment = (slider->value() + SLIDER_SPACING / 2) / SLIDER_SPACING;
                int settled = increment * SLIDER_SPACING;
                if (settled != slider->value()) {
                    slider->setValue(settled);
                } else {
                    logic_.control(id, SLN_CHANGE, static_cast<std::uint32_t>(settled));
                }
            });
        }
    }
}

void TunerWindow::startStatusTimer() {
    statusTimer_.start(TIMER_STATUS_MS, this);
}

void TunerWindow::stopStatusTimer() {
    statusTimer_.stop();
}

// The first control with the id: where two share one (104, 116), the static comes first, and
// only the buttons' commands ever use those ids.
QWidget* TunerWindow::control(std::uint16_t id) const {
    auto found = std::find_if(controls_.begin(), controls_.end(),
                              [id](const BuiltControl& built) { return built.item->id == id; });
    return found == controls_.end() ? nullptr : found->widget;
}

PointerHandle TunerWindow::loadPointer(std::uint16_t pointerId) {
    // The id is enough to know; decoding the picture here would add five decodes to start-up.
    return pointerExists(pointerId) ? pointerId : 0;
}

// The desktop's task list shows the window's title and the window's own icon, which
// setFrameIcon gives it.
void TunerWindow::addWindowListEntry(const char* title, PointerHandle) {
    setWindowTitle(plainWindowTitle(title));
}

// The entry leaves the list with the window itself.
void TunerWindow::removeWindowListEntry() {}

void TunerWindow::setFrameIcon(PointerHandle icon) {
    setWindowIcon(pointerIcon(static_cast<std::uint16_t>(icon)));
}

void TunerWindow::setItemText(std::uint16_t id, const char* text) {
    QWidget* widget = control(id);
    if (auto* field = qobject_cast<QLineEdit*>(widget)) {
        field->setText(QString::fromLatin1(text));
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
        button->setText(QString::fromLatin1(text));
    }
}

void TunerWindow::queryItemText(std::uint16_t id, char* buffer, std::size_t size) {
    if (size == 0) {
        return;
    }
    QByteArray text;
    if (auto* field = qobject_cast<QLineEdit*>(control(id))) {
        text = field->text().toLatin1();
    }
    std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(text.size()), size - 1);
    std::memcpy(buffer, text.constData(), length);
    buffer[length] = '\0';
}

void TunerWindow::postIconPicture(std::uint16_t iconId, PointerHandle picture) {
    auto* icon = qobject_cast<QLabel*>(control(iconId));
    if (!icon) {
        return;
    }
    QMetaObject::invokeMethod(
        icon,
        [icon, picture] {
            auto pictureId = static_cast<std::uint16_t>(picture);
            icon->setPixmap(pointerPixmap(pictureId, icon->devicePixelRatioF()));
            describeIndicator(*icon, pictureId);
        },
        Qt::QueuedConnection);
}

void TunerWindow::setSliderArm(std::uint16_t sliderId, std::uint32_t increment) {
    if (auto* slider = qobject_cast<QSlider*>(control(sliderId))) {
        // Placing the arm is not a move by the user: it must not set the volume again.
        QSignalBlocker quiet(slider);
        slider->setValue(
            static_cast<int>(std::min<std::uint32_t>(increment, SLIDER_INCREMENTS - 1)) *
            SLIDER_SPACING);
    }
}

void TunerWindow::after(std::chrono::milliseconds delay, std::function<void()> then) {
    nextStep_ = std::move(then);
    stepTimer_.start(delay);
}

void TunerWindow::setTitle(const std::string& title) {
    setWindowTitle(plainWindowTitle(title));
}

void TunerWindow::setItemToolTip(std::uint16_t id, const std::string& text) {
    if (QWidget* widget = control(id)) {
        widget->setToolTip(plainToolTip(text));
    }
}

void TunerWindow::setItemEnabled(std::uint16_t id, bool enabled) {
    if (QWidget* widget = control(id)) {
        widget->setEnabled(enabled);
    }
}

// Not modal and not waited for: a tick or a scan step that meets a problem goes on at once.
void TunerWindow::showNotice(const std::string& text) {
    auto* box = new QMessageBox(QMessageBox::NoIcon, windowTitle(), QString::fromStdString(text),
                                QMessageBox::Ok, this);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

// Presets change through clicks and through requests from the desktop alike.
void TunerWindow::tunerChanged(TunerChange what) {
    if (what == TunerChange::Presets) {
        namePresets();
    }
    if (what == TunerChange::Presets || what == TunerChange::SetMode) {
        describeTunerState(controls_, logic_.state().presets, logic_.setMode(), presetNames_);
    }
    followStation(what);
}

// The strip hangs below the described controls, which keep their places; the window grows by
// its height while it is shown.
void TunerWindow::fitStrip() {
    bool wanted = StationStrip::wantedFor(logic_);
    if (wanted && !strip_) {
        strip_ = new StationStrip(this);
    }
    if (!strip_) {
        return;
    }
    strip_->setVisible(wanted);
    if (wanted) {
        strip_->follow(logic_);
    }
    int height = wanted ? strip_->sizeHint().height() : 0;
    strip_->setGeometry(0, dialogSize_.height(), dialogSize_.width(), height);
    setFixedSize(dialogSize_.width(), dialogSize_.height() + height);
}

void TunerWindow::followStation(TunerChange what) {
    if (what == TunerChange::Receiver) {
        fitStrip();
    }
    if (what == TunerChange::StationName && namePresets()) {
        describeTunerState(controls_, logic_.state().presets, logic_.setMode(), presetNames_);
    }
    if (what == TunerChange::StationName && !logic_.stationName().empty()) {
        announce(*this, QString::fromStdString(logic_.stationName()));
    }
    followStrip();
}

bool TunerWindow::namePresets() {
    if (!presetNames_.follow(logic_.state().presets,
                             [this](Frequency frequency) { return stationKnownAt(frequency); })) {
        return false;
    }
    if (!keepPending_) {
        keepPending_ = true;
        QTimer::singleShot(0, this, [this] {
            keepPending_ = false;
            std::string problem = presetNames_.keep();
            if (!problem.empty()) {
                showNotice(problem);
            }
        });
    }
    return true;
}

// The name heard now, else the one the last survey found there.
std::string TunerWindow::stationKnownAt(Frequency frequency) {
    if (frequency == logic_.state().currentFrequency && !logic_.stationName().empty()) {
        return logic_.stationName();
    }
    for (const SurveyedStation& station : logic_.lastSurvey().stations) {
        if (station.frequency == frequency) {
            return station.name;
        }
    }
    return {};
}

void TunerWindow::followStrip() {
    if (strip_ && !strip_->isHidden()) {
        strip_->follow(logic_);
        if (strip_->sizeHint().height() != strip_->height()) {
            fitStrip();
        }
    }
}

// The radio text, programme type and signal change without a notification: the tick brings them.
void TunerWindow::timerEvent(QTimerEvent* event) {
    logic_.timerTick(event->timerId() == statusTimer_.timerId() ? STATUS_TIMER : FOREIGN_TIMER);
    followStrip();
}

void TunerWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        logic_.minimiseChanged(isMinimized());
    }
    QDialog::changeEvent(event);
}

// Enter goes to the tuner logic wherever the focus is, and Escape does not close the window.
void TunerWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            logic_.character(CARRIAGE_RETURN);
            return;
        case Qt::Key_Escape:
            logic_.stopScan();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}
