#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class ElidedLabel;
class TunerDialog;

// What a receiver tells beyond the card's two indicators, under the described controls: the
// station's name (its frequency while no name is known) in large type, the radio text, the
// programme type, the signal in the receiver's own unit, stereo or mono and the receiver's
// name; a line above them while there is no sound server to play to. Everything is shown as
// plain text in the window's font and palette.
class StationStrip final : public QWidget {
public:
    explicit StationStrip(QWidget* parent);

    // Whether the receiver tells more than the card does, so that the strip has something to say.
    static bool wantedFor(const TunerDialog& tuner);

    // Shows what the tuner has now. Only what changed is touched, so a tick without news costs
    // a few comparisons.
    void follow(const TunerDialog& tuner);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showSignal(const TunerDialog& tuner);
    void showSound(const TunerDialog& tuner);
    void fitFont();

    QLabel* station_;
    QLabel* programmeType_;
    ElidedLabel* radioText_;
    QProgressBar* signal_;
    QLabel* stereo_;
    QLabel* receiver_;
    QLabel* noSound_;
};
