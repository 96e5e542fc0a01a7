/*
 * Draws a surveyed band as levels over frequency, with station names and the tuned frequency, and
 * turns clicks into channels. showSurvey stores the data and settles the vertical scale; painting
 * then derives everything else afresh from the widget's size and font. All drawing goes through
 * plotArea, xOf and yOf, and channelAt reverses xOf, so a change to the horizontal mapping must be
 * made in both.
 */
#include "ui/qt/band_plot.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>

#include "ui/frequency_text.h"
#include "ui/qt/plain_text.h"

namespace {

// A Frequency counts hundredths of a megahertz: 8750 is 87.50 MHz. Being a double, this keeps the
// fraction when a Frequency is divided by it.
constexpr double UNITS_PER_MEGAHERTZ = 100.0;
// Rows above the plot for names raised over their neighbours', fewer on a short plot, which keeps
// this many lines for the levels.
constexpr int LABEL_ROWS = 3;
constexpr int LEAST_LEVEL_LINES = 3;
constexpr int LEVEL_FILL_ALPHA = 110;

}  // namespace

QString megahertzText(Frequency frequency) {
    char text[FORMATTED_FREQUENCY_SIZE];
    formatFrequencyText(text, frequency);
    return QString::fromLatin1(text);
}

BandPlot::BandPlot(QWidget* parent) : QWidget(parent) {
    setObjectName("bandPlot");
    setAccessibleName(QStringLiteral("Band picture"));
    // Qt no longer clears the background with this set, so paintEvent must fill the whole widget
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// Levels in percent fill the height; any other unit is fitted to whole tens around the levels.
void BandPlot::showSurvey(const Band& band, const std::vector<BandLevel>& levels,
                          const QString& unit, const std::vector<SurveyedStation>& stations) {
    band_ = band;
    levels_ = levels;
    stations_ = stations;
    unit_ = unit;
    lowestLevel_ = 0;
    highestLevel_ = 100;
    if (unit != QStringLiteral("%") && !levels.empty()) {
        auto [low, high] = std::minmax_element(
            levels.begin(), levels.end(),
            [](const BandLevel& a, const BandLevel& b) { return a.level < b.level; });
        // Levels from -87 to -42 give a scale of -90 to -40. If all are -50, both roundings give
        // -50 and the top is raised to -40, as yOf divides by the difference.
        lowestLevel_ = std::floor(low->level / 10.0) * 10.0;
        highestLevel_ = std::max(std::ceil(high->level / 10.0) * 10.0, lowestLevel_ + 10.0);
    }
    // The picture says nothing to a screen reader, so its gist is given in words.
    setAccessibleDescription(QStringLiteral("%1 stations from %2 to %3 MHz")
                                 .arg(stations.size())
                                 .arg(megahertzText(band.lowest), megahertzText(band.highestChannel)));
    update();
}

void BandPlot::setTuned(Frequency frequency) {
    if (frequency != tuned_) {
        tuned_ = frequency;
        update();
    }
}

QRect BandPlot::plotArea() const {
    QFontMetrics metrics = fontMetrics();
    int line = metrics.height();
    int left = metrics.horizontalAdvance(QStringLiteral("-100")) + line;
    int right = metrics.horizontalAdvance(QStringLiteral("108")) / 2 + line / 2;
    // The 2 stands for the margins besides the label rows: half a line above, one and a half
    // below. A height of 14 lines would allow 9 rows and is cut to 3; 6 lines leave 1.
    int rows = std::clamp(height() / line - LEAST_LEVEL_LINES - 2, 1, LABEL_ROWS);
    int top = rows * line + line / 2;
    int bottom = line + line / 2;
    return rect().adjusted(left, top, -right, -bottom);
}

// Half a channel beyond each end, so the end channels stand clear of the edges.
int BandPlot::xOf(double megahertz) const {
    QRect area = plotArea();
    double low = (band_.lowest - band_.spacing / 2.0) / UNITS_PER_MEGAHERTZ;
    double high = (band_.highestChannel + band_.spacing / 2.0) / UNITS_PER_MEGAHERTZ;
    // For a band from 87.50 to 108.00 with 0.10 spacing, low is 87.45 and high 108.05. In an area
    // 413 pixels wide, 87.50 then lies 0.05 / 20.6 * 412 = 1 pixel from the left edge. The mapping
    // is linear and not clamped, so values outside the band work too, which the width calculations
    // in paintAxes and paintLevels use.
    return area.left() + static_cast<int>(std::lround((megahertz - low) / (high - low) *
                                                      (area.width() - 1)));
}

Frequency BandPlot::channelAt(int x) const {
    QRect area = plotArea();
    double low = band_.lowest - band_.spacing / 2.0;
    double high = band_.highestChannel + band_.spacing / 2.0;
    // The lower bound of 1 avoids a division by zero when the plot is a single pixel wide.
    double units = low + (x - area.left()) * (high - low) / std::max(area.width() - 1, 1);
    // Channels are counted from the lowest: with 8750 and a spacing of 10, 8764 units give 1.4, so
    // channel 1, which is 8760. The clamp turns places beyond either end into the end channels.
    double channel = std::round((units - band_.lowest) / band_.spacing);
    channel = std::clamp(channel, 0.0, static_cast<double>(band_.channelCount() - 1));
    return band_.lowest + static_cast<Frequency>(channel) * band_.spacing;
}

int BandPlot::yOf(double level) const {
    QRect area = plotArea();
    // A level off the scale is drawn at its edge. The divisor is never zero, because showSurvey
    // keeps the two ends at least 10 apart.
    double share = (std::clamp(level, lowestLevel_, highestLevel_) - lowestLevel_) /
                   (highestLevel_ - lowestLevel_);
    return area.bottom() - static_cast<int>(std::lround(share * area.height()));
}

double BandPlot::peakOf(const SurveyedStation& station) const {
    double centre = station.frequency / UNITS_PER_MEGAHERTZ;
    double reach = band_.spacing / UNITS_PER_MEGAHERTZ / 2;
    // The station's own signal, or failing that the bottom of the scale, serves only until a
    // surveyed level is found in reach. The first one found replaces it even when lower.
    double peak = station.signal ? station.signal->value : lowestLevel_;
    bool found = false;
    for (const BandLevel& level : levels_) {
        // The small allowance keeps levels exactly half a channel away, such as 99.05 for a
        // station at 99.10, from being lost to rounding.
        if (std::abs(level.megahertz - centre) <= reach + 1e-9) {
            peak = found ? std::max(peak, double{level.level}) : level.level;
            found = true;
        }
    }
    return peak;
}

std::vector<BandPlot::Label> BandPlot::labels() const {
    QFontMetrics metrics = fontMetrics();
    int line = metrics.height();
    int gap = line / 4;
    std::vector<Label> placed;
    for (const SurveyedStation& station : stations_) {
        QString text =
            station.name.empty() ? megahertzText(station.frequency) : plainLine(station.name);
        QPoint peak(xOf(station.frequency / UNITS_PER_MEGAHERTZ), yOf(peakOf(station)));
        int width = metrics.horizontalAdvance(text) + gap * 2;
        // The name is centred on its peak but kept inside the widget. The inner max matters for a
        // name wider than the widget: clamp needs an upper bound no lower than 0.
        int left = std::clamp(peak.x() - width / 2, 0, std::max(0, this->width() - width));
        QRect rect(left, peak.y() - gap - line, width, line);
        auto covers = [&](const Label& other) { return other.rect.intersects(rect); };
        // Earlier stations keep their places and later ones move up. With 16 pixel lines, a top of
        // 40 goes to 24 and then 8, where raising stops even if names still overlap, as the next
        // row would leave the widget.
        while (std::any_of(placed.begin(), placed.end(), covers) && rect.top() - line >= 0) {
            rect.translate(0, -line);
        }
        placed.push_back({text, rect, peak});
    }
    return placed;
}

QSize BandPlot::sizeHint() const {
    int line = fontMetrics().height();
    return {line * 40, line * 14};
}

QSize BandPlot::minimumSizeHint() const {
    int line = fontMetrics().height();
    // At six and a half lines plotArea gives one label row and still three and a half lines of
    // plot.
    return {line * 20, line * 13 / 2};
}

void BandPlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    painter.setRenderHint(QPainter::Antialiasing);
    paintAxes(painter);
    paintLevels(painter);
    paintTuned(painter);
    painter.setPen(palette().color(QPalette::Text));
    // Names come last, so that neither the levels nor the tuned mark covers them.
    for (const Label& label : labels()) {
        painter.setPen(QPen(palette().color(QPalette::Mid), 1));
        painter.drawLine(QPoint(label.peak.x(), label.rect.bottom()), label.peak);
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(label.rect, Qt::AlignCenter, label.text);
    }
}

// Whole megahertz ticks, numbered as often as their numbers fit; the level's scale at the left.
void BandPlot::paintAxes(QPainter& painter) const {
    QRect area = plotArea();
    QFontMetrics metrics = fontMetrics();
    int line = metrics.height();
    QColor text = palette().color(QPalette::Text);
    QColor grid = palette().color(QPalette::Mid);
    painter.setPen(QPen(grid, 1));
    painter.drawRect(area);

    // Ticks stay within the band: one starting at 87.50 has its first at 88.
    int first = static_cast<int>(std::ceil(band_.lowest / UNITS_PER_MEGAHERTZ));
    int last = static_cast<int>(std::floor(band_.highestChannel / UNITS_PER_MEGAHERTZ));
    int every = 1;
    int widest = metrics.horizontalAdvance(QStringLiteral("108")) + line;
    // The step grows through 1, 2, 5 and 10 until a number fits between two numbered ticks. At 20
    // pixels a megahertz and 45 needed, 1 and 2 give 20 and 40, so 5 is taken and 90, 95 and 100
    // are numbered.
    while (every < 10 && (xOf(first + every) - xOf(first)) < widest) {
        every = every == 1 ? 2 : every == 2 ? 5 : 10;
    }
    for (int megahertz = first; megahertz <= last; ++megahertz) {
        int x = xOf(megahertz);
        bool numbered = megahertz % every == 0;
        painter.setPen(QPen(grid, 1));
        painter.drawLine(x, area.bottom(), x, area.bottom() + (numbered ? line / 3 : line / 6));
        if (numbered) {
            painter.setPen(text);
            painter.drawText(QRect(x - widest / 2, area.bottom() + line / 3, widest, line),
                             Qt::AlignHCenter | Qt::AlignTop, QString::number(megahertz));
        }
    }
    painter.setPen(text);
    painter.drawText(QRect(area.right() - widest, area.bottom() + line / 3, widest + line, line),
                     Qt::AlignRight | Qt::AlignTop, QStringLiteral("MHz"));

    for (double level : {lowestLevel_, (lowestLevel_ + highestLevel_) / 2, highestLevel_}) {
        int y = yOf(level);
        painter.drawText(QRect(0, y - line / 2, area.left() - line / 3, line),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(level));
    }
    // The unit under the scale, where no station's name can come.
    painter.drawText(QRect(0, area.bottom() + line / 3, area.left() - line / 3, line),
                     Qt::AlignRight | Qt::AlignTop, unit_);
}

// A level a channel is drawn as a bar; a spectrum, finer than the channels, as a filled line.
void BandPlot::paintLevels(QPainter& painter) const {
    if (levels_.empty()) {
        return;
    }
    QRect area = plotArea();
    QColor edge = palette().color(QPalette::Highlight);
    QColor fill = edge;
    fill.setAlpha(LEVEL_FILL_ALPHA);
    painter.save();
    // Restored at the end, since paintTuned draws its arrowhead above this clip area.
    painter.setClipRect(area);
    if (levels_.size() <= band_.channelCount()) {
        // The difference of two xOf values is one channel's width in pixels. A bar takes two
        // thirds of it, 6 of 9 pixels, and at least 2 so that it stays visible.
        int width = std::max(2, (xOf(band_.spacing / UNITS_PER_MEGAHERTZ) - xOf(0)) * 2 / 3);
        for (const BandLevel& level : levels_) {
            QRect bar(QPoint(xOf(level.megahertz) - width / 2, yOf(level.level)),
                      QPoint(xOf(level.megahertz) + width / 2, area.bottom()));
            painter.fillRect(bar, edge);
        }
    } else {
        // Starting and ending on the bottom edge closes the shape for the fill. Points are joined
        // in the order the survey gave them.
        QPainterPath path(QPointF(xOf(levels_.front().megahertz), area.bottom()));
        for (const BandLevel& level : levels_) {
            path.lineTo(xOf(level.megahertz), yOf(level.level));
        }
        path.lineTo(xOf(levels_.back().megahertz), area.bottom());
        painter.fillPath(path, fill);
        painter.setPen(QPen(edge, 1.5));
        painter.drawPath(path);
    }
    painter.restore();
}

void BandPlot::paintTuned(QPainter& painter) const {
    // Nothing is marked while the tuned frequency is outside the band shown.
    if (!band_.reaches(tuned_)) {
        return;
    }
    QRect area = plotArea();
    int x = xOf(tuned_ / UNITS_PER_MEGAHERTZ);
    int arrow = fontMetrics().height() / 3;
    QColor mark = palette().color(QPalette::Text);
    painter.setPen(QPen(mark, 1.5, Qt::DashLine));
    painter.drawLine(x, area.top(), x, area.bottom());
    QPolygon head({QPoint(x - arrow, area.top() - arrow), QPoint(x + arrow, area.top() - arrow),
                   QPoint(x, area.top())});
    painter.setPen(Qt::NoPen);
    painter.setBrush(mark);
    painter.drawPolygon(head);
}

void BandPlot::mouseReleaseEvent(QMouseEvent* event) {
    // Clicks on the scale, the margins or the rows above the plot do not tune.
    if (event->button() == Qt::LeftButton && plotArea().contains(event->position().toPoint()) &&
        onChannelClicked) {
        onChannelClicked(channelAt(event->position().toPoint().x()));
    }
}

bool BandPlot::savePicture(const QString& path) {
    // False when the file could not be written.
    return grab().save(path, "PNG");
}
