#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "receiver/band.h"
#include "ui/survey_result.h"

// A frequency as the frequency field shows it, "99.10".
QString megahertzText(Frequency frequency);

// The band as the survey saw it: its level over frequency in the survey's unit, each station's
// name (its frequency while it has none) at its peak, and the frequency tuned marked. A click
// tunes to the channel under the pointer. Drawn in the widget's font and palette.
class BandPlot final : public QWidget {
public:
    explicit BandPlot(QWidget* parent = nullptr);

    void showSurvey(const Band& band, const std::vector<BandLevel>& levels, const QString& unit,
                    const std::vector<SurveyedStation>& stations);
    void setTuned(Frequency frequency);
    // Called with the channel clicked.
    std::function<void(Frequency)> onChannelClicked;

    // The channel of the band nearest to where x lies across the plot.
    Frequency channelAt(int x) const;
    int xOf(double megahertz) const;

    // A station's name as drawn: above its peak, raised a row at a time where it would cover
    // another's.
    struct Label {
        QString text;
        QRect rect;
        QPoint peak;
    };
    std::vector<Label> labels() const;

    // Writes the picture as it is on screen, at the screen's pixel density, as a PNG.
    bool savePicture(const QString& path);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect plotArea() const;
    int yOf(double level) const;
    // The highest level within half a channel of the station, where the survey has one there.
    double peakOf(const SurveyedStation& station) const;
    void paintAxes(QPainter& painter) const;
    void paintLevels(QPainter& painter) const;
    void paintTuned(QPainter& painter) const;

    Band band_ = CARD_BAND;
    std::vector<BandLevel> levels_;
    std::vector<SurveyedStation> stations_;
    QString unit_;
    double lowestLevel_ = 0;
    double highestLevel_ = 100;
    Frequency tuned_ = 0;
};
