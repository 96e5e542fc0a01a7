#include "ui/qt/station_strip.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QResizeEvent>

#include <cmath>

#include "receiver/played_sound.h"
#include "receiver/receiver_switch.h"
#include "ui/frequency_text.h"
#include "ui/qt/plain_text.h"
#include "ui/qt/programme_types.h"
#include "ui/tuner_dialog.h"

namespace {

constexpr double STATION_NAME_SCALE = 1.6;

QLabel* plainLabel(const char* name, const char* description, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setAccessibleDescription(QString::fromLatin1(description));
    return label;
}

QString frequencyInMhz(Frequency frequency) {
    char text[FORMATTED_FREQUENCY_SIZE];
    formatFrequencyText(text, frequency);
    return QString::fromLatin1(text) + QStringLiteral(" MHz");
}

}  // namespace

// One line however long the text, cut with an ellipsis; the whole text stays in its tool tip
// and accessible description.
class ElidedLabel final : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent) : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        // Its text never widens the window.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

    void setFullText(const QString& text, const std::string& raw) {
        if (text == full_) {
            return;
        }
        full_ = text;
        setAccessibleDescription(text);
        setToolTip(plainToolTip(raw));
        elide();
    }
    const QString& fullText() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        elide();
    }
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange) {
            elide();
        }
    }

private:
    void elide() {
        setText(fontMetrics().elidedText(full_, Qt::ElideRight, contentsRect().width()));
    }

    QString full_;
};

StationStrip::StationStrip(QWidget* parent) : QWidget(parent) {
    setObjectName("stationStrip");
    setAccessibleName(QStringLiteral("Station"));
    station_ = plainLabel("stripStation", "Station name", this);
    programmeType_ = plainLabel("stripProgrammeType", "Programme type", this);
    programmeType_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    radioText_ = new ElidedLabel(this);
    radioText_->setObjectName("stripRadioText");
    signal_ = new QProgressBar(this);
    signal_->setObjectName("stripSignal");
    signal_->setAccessibleName(QStringLiteral("Signal"));
    signal_->setAccessibleDescription(QStringLiteral("As the receiver measures it"));
    signal_->setTextVisible(true);
    stereo_ = plainLabel("stripStereo", "Stereo or mono", this);
    receiver_ = plainLabel("stripReceiver", "Receiver", this);
    receiver_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    noSound_ = plainLabel("stripNoSound", "Sound", this);
    noSound_->setText(QStringLiteral("No sound: no sound server answers. kxtune tries again."));
    noSound_->setWordWrap(true);
    noSound_->hide();

    auto* grid = new QGridLayout(this);
    grid->addWidget(noSound_, 0, 0, 1, 3);
    grid->addWidget(station_, 1, 0, 1, 2);
    grid->addWidget(programmeType_, 1, 2);
    grid->addWidget(radioText_, 2, 0, 1, 3);
    grid->addWidget(signal_, 3, 0);
    grid->addWidget(stereo_, 3, 1);
    grid->addWidget(receiver_, 3, 2);
    grid->setColumnStretch(2, 1);
    fitFont();
}

bool StationStrip::wantedFor(const TunerDialog& tuner) {
    ReceiverCapabilities capabilities = tuner.receiver().capabilities();
    return capabilities.rds || capabilities.signalMeasured;
}

void StationStrip::follow(const TunerDialog& tuner) {
    const Receiver& receiver = tuner.receiver();
    const std::string& name = tuner.stationName();
    station_->setText(name.empty() ? frequencyInMhz(tuner.state().currentFrequency)
                                   : plainLine(name));
    std::string_view text = receiver.radioText();
    QString shownText = plainLine(text);
    if (shownText != radioText_->fullText()) {
        radioText_->setFullText(shownText, std::string(text));
    }
    programmeType_->setText(programmeTypeName(receiver.programmeType()));
    receiver_->setText(plainLine(receiver.displayName()));
    if (!tuner.statusMeasured()) {
        stereo_->setText(QString());
    } else if (tuner.statusShown() & STATUS_NO_SIGNAL) {
        stereo_->setText(QStringLiteral("No station"));
    } else {
        stereo_->setText(tuner.statusShown() & STATUS_MONO ? QStringLiteral("Mono")
                                                           : QStringLiteral("Stereo"));
    }
    showSignal(tuner);
    showSound(tuner);
}

// Only the sound kxtune plays itself can be missing; the window's size follows the line.
void StationStrip::showSound(const TunerDialog& tuner) {
    PlayedSound* sound = tuner.receivers() ? tuner.receivers()->playedSound() : nullptr;
    bool missing = sound && !sound->playing();
    if (missing != noSound_->isVisibleTo(this)) {
        noSound_->setVisible(missing);
    }
}

// Nothing is shown that was not measured at the frequency tuned now.
void StationStrip::showSignal(const TunerDialog& tuner) {
    std::optional<SignalMeasure> measure =
        tuner.statusMeasured() ? tuner.receiver().signalMeasure() : std::nullopt;
    if (!measure) {
        signal_->setRange(0, 1);
        signal_->setValue(0);
        signal_->setFormat(QString());
        return;
    }
    int full = static_cast<int>(std::lround(measure->fullScale));
    int value = static_cast<int>(std::lround(measure->value));
    signal_->setRange(0, full);
    signal_->setValue(std::min(value, full));
    // Built here rather than from %v: the unit may hold a % sign, and the value may pass full.
    QString unit = QLatin1String(measure->unit);
    signal_->setFormat(QStringLiteral("%1 %2").arg(value).arg(unit));
    // The value alone is read out, so the name carries the unit.
    QString name = QStringLiteral("Signal in ") + unit;
    if (signal_->accessibleName() != name) {
        signal_->setAccessibleName(name);
    }
}

// A rule across the whole width on its top row parts it from the described controls.
void StationStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, 0, width() - 1, 0);
}

void StationStrip::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        fitFont();
    }
}

// The name larger than the window's font, by a share of it, so that it follows the user's font
// size. Empty texts keep their line, so the strip's height never changes with what it shows.
void StationStrip::fitFont() {
    QFont large = font();
    if (large.pointSizeF() > 0) {
        large.setPointSizeF(large.pointSizeF() * STATION_NAME_SCALE);
    } else {
        large.setPixelSize(static_cast<int>(std::lround(large.pixelSize() * STATION_NAME_SCALE)));
    }
    large.setBold(true);
    station_->setFont(large);
    for (QLabel* line :
         {station_, programmeType_, static_cast<QLabel*>(radioText_), stereo_, receiver_}) {
        line->setMinimumHeight(line->fontMetrics().height());
    }
}
