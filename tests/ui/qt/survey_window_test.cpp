/*
 * Checks the survey window and the band plot in it. The plot tests work on a bare BandPlot of
 * fixed size, giving it levels and stations and reading back channels and label positions. The
 * window tests run on the virtual card: openSurvey() opens the window, which starts a survey by
 * itself when there is none yet, and waits for its end, so that the station list is filled.
 * Frequencies count in steps of 10 kHz, so 8810 is 88.10 MHz, while the virtual card's stations
 * are given in kHz.
 */
#include <QImage>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

#include "ui/qt/band_plot.h"
#include "ui/qt/survey_window.h"
#include "ui/qt/tuner_window_fixture.h"

namespace {

SurveyedStation station(Frequency frequency, std::string name) {
    SurveyedStation made;
    made.frequency = frequency;
    made.name = std::move(name);
    return made;
}

// A plot of fixed size in the application's font.
struct PlotTest : testing::Test {
    BandPlot plot;
    void SetUp() override { plot.resize(800, 300); }
};

}  // namespace

// A click anywhere tunes the channel nearest to it; past either end, the end channel.
TEST_F(PlotTest, AClickTunesTheNearestChannel) {
    // The card's channels lie 0.20 MHz apart from 87.50 up: 99.18 is 0.08 from 99.10 and 0.12 from
    // 99.30, so it goes down, and 99.22 goes up. In the other bands they lie 0.10 apart, so 99.14
    // goes to 99.10 and 99.16 to 99.20.
    const struct {
        Band band;
        double megahertz;
        Frequency channel;
    } cases[] = {
        {CARD_BAND, 87.50, 8750},   {CARD_BAND, 99.10, 9910},   {CARD_BAND, 107.90, 10790},
        {CARD_BAND, 99.18, 9910},   {CARD_BAND, 99.22, 9930},   {CARD_BAND, 87.0, 8750},
        {CARD_BAND, 108.0, 10790},  {{8750, 10800, 10800, 10}, 99.14, 9910},
        {{8750, 10800, 10800, 10}, 99.16, 9920}, {{7600, 9000, 9000, 10}, 76.0, 7600},
    };
    for (const auto& c : cases) {
        plot.showSurvey(c.band, {}, QStringLiteral("dB"), {});
        EXPECT_EQ(plot.channelAt(plot.xOf(c.megahertz)), c.channel) << c.megahertz;
    }
    plot.showSurvey(CARD_BAND, {}, QStringLiteral("%"), {});
    // Even the outermost pixels give a channel, the first and the last of the band.
    EXPECT_EQ(plot.channelAt(0), 8750u);
    EXPECT_EQ(plot.channelAt(plot.width()), 10790u);

    Frequency clicked = 0;
    plot.onChannelClicked = [&](Frequency f) { clicked = f; };
    plot.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plot));
    // xOf() gives the pixel for 95.30, and the click has to lead back from it to the same channel.
    QTest::mouseClick(&plot, Qt::LeftButton, {}, QPoint(plot.xOf(95.3), plot.height() / 2));
    EXPECT_EQ(clicked, 9530u);
}

// Each name stands over its station's peak; a station without one is named by its frequency,
// and a name that would cover its neighbour's is raised above it.
TEST_F(PlotTest, EachNameStandsAtItsPeakClearOfTheOthers) {
    // 99.10 and 99.30 are close enough for their names to collide at this width. One station has
    // no name, and one name holds markup and a tab: the markup has to stay as typed, the tab
    // becomes a space.
    std::vector<BandLevel> levels = {{88.0, -10}, {88.1, 40}, {88.2, 35}, {91.5, 12},
                                     {99.0, 5},   {99.1, 50}, {99.2, 30}, {99.3, 55}};
    std::vector<SurveyedStation> stations = {station(8810, "Alpha FM"), station(9150, ""),
                                             station(9910, "<b>Tab\there</b>"),
                                             station(9930, "Close by")};
    plot.showSurvey({8750, 10800, 10800, 10}, levels, QStringLiteral("dB"), stations);
    std::vector<BandPlot::Label> labels = plot.labels();
    ASSERT_EQ(labels.size(), 4u);

    const struct {
        const char* text;
        double megahertz;
    } expected[] = {
        {"Alpha FM", 88.1}, {"91.50", 91.5}, {"<b>Tab here</b>", 99.1}, {"Close by", 99.3}};
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const BandPlot::Label& label = labels[i];
        EXPECT_EQ(label.text.toStdString(), expected[i].text);
        EXPECT_EQ(label.peak.x(), plot.xOf(expected[i].megahertz)) << expected[i].text;
        EXPECT_LE(label.rect.bottom(), label.peak.y()) << expected[i].text;
        // One pixel of play, as a rectangle of even width has no middle pixel.
        EXPECT_NEAR(label.rect.center().x(), label.peak.x(), 1) << expected[i].text;
        // Looking back at the labels before this one compares each pair once.
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_FALSE(label.rect.intersects(labels[j].rect)) << label.text.toStdString();
        }
    }
    // The higher the level, the higher its peak; 99.30 would cover 99.10's name and goes above.
    EXPECT_GT(labels[1].peak.y(), labels[0].peak.y());
    // Pixel rows count downward, so a higher level has a smaller y: the levels 12, 40, 50 and 55
    // stand in that order from the bottom up.
    EXPECT_GT(labels[0].peak.y(), labels[2].peak.y());
    EXPECT_GT(labels[2].peak.y(), labels[3].peak.y());
    EXPECT_LE(labels[3].rect.bottom(), labels[2].rect.top());
}

namespace {

// The survey window of the real tuner window on the virtual card.
struct SurveyWindowTest : TunerWindowTest {
    SurveyWindow* survey = nullptr;

    // The survey goes on while the event loop runs; qWaitFor() keeps it running for up to 60
    // seconds and returns as soon as the survey is over.
    void openSurvey() {
        survey = &SurveyWindow::openFor(*window, *logic);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(survey));
        ASSERT_TRUE(logic->surveying());
        EXPECT_TRUE(QTest::qWaitFor([this] { return !logic->surveying(); }, 60000));
        ASSERT_NE(survey->findChild<QTableView*>("stationList"), nullptr);
    }
    // The cast holds only while the table shows a QStandardItemModel directly, with no sorting
    // proxy between. Sorting then reorders the model itself, so row numbers here are those on the
    // screen.
    QStandardItemModel* rows() {
        return static_cast<QStandardItemModel*>(
            survey->findChild<QTableView*>("stationList")->model());
    }
    QString cell(int row, int column) { return rows()->item(row, column)->text(); }
};

}  // namespace

TEST_F(SurveyWindowTest, OpenedWithoutASurveyItSurveysAndListsTheStations) {
    open({{88100, false}, {99100, true}, {104300, false}});
    // No station sends at 95.30, so the checks after the survey can tell that the tuning came back
    // to where it was.
    state.currentFrequency = 9530;
    logic->retuneAndShow();
    openSurvey();
    ASSERT_EQ(rows()->rowCount(), 3);
    const struct {
        const char* frequency;
        const char* stereo;
    } expected[] = {{"88.10", "Stereo"}, {"99.10", "Mono"}, {"104.30", "Stereo"}};
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(cell(row, 0).toStdString(), expected[row].frequency);
        EXPECT_EQ(cell(row, 1), QString());
        EXPECT_EQ(cell(row, 4).toStdString(), expected[row].stereo);
    }
    EXPECT_EQ(state.currentFrequency, 9530u);
    EXPECT_EQ(fieldText(), "95.30");
    EXPECT_FALSE(survey->findChild<QProgressBar*>("surveyProgress")->isVisible());

    // Sorted by stereo, then back by frequency.
    auto* table = survey->findChild<QTableView*>("stationList");
    // Mono comes before Stereo in ascending order, so the one mono station is first.
    table->sortByColumn(4, Qt::AscendingOrder);
    EXPECT_EQ(cell(0, 0).toStdString(), "99.10");
    table->sortByColumn(0, Qt::DescendingOrder);
    EXPECT_EQ(cell(0, 0).toStdString(), "104.30");

    // Double-clicking a station tunes there.
    QRect row = table->visualRect(rows()->index(2, 1));
    // The last sort was downward by frequency, so row 2 is now 88.10.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(state.currentFrequency, 8810u);
    EXPECT_EQ(fieldText(), "88.10");
}

TEST_F(SurveyWindowTest, StoresTheStationsPickedElseAllUpToTwelveInThePresets) {
    open({{88100, false}, {99100, true}, {104300, false}});
    openSurvey();
    auto* store = survey->findChild<QPushButton*>("storePresets");
    ASSERT_TRUE(store->isEnabled());
    store->click();
    // With nothing picked, all three stations are stored by frequency from the first preset on;
    // the next preset stays 0, and the tuned frequency is left alone.
    EXPECT_EQ(state.presets[0], 8810u);
    EXPECT_EQ(state.presets[1], 9910u);
    EXPECT_EQ(state.presets[2], 10430u);
    EXPECT_EQ(state.presets[3], 0u);
    EXPECT_EQ(state.currentFrequency, 8750u);

    state.presets = {};
    auto* table = survey->findChild<QTableView*>("stationList");
    // A single picked station goes into the first preset, whatever its row in the table.
    table->selectRow(2);
    store->click();
    EXPECT_EQ(state.presets[0], 10430u);
    EXPECT_EQ(state.presets[1], 0u);
}

// Cancelled, the survey keeps nothing: the window shows the survey before it again.
TEST_F(SurveyWindowTest, CancelledItGoesBackAndShowsTheLastSurvey) {
    open({{88100, false}});
    openSurvey();
    ASSERT_EQ(rows()->rowCount(), 1);
    // What the card itself receives, not what the window shows: cancelling has to put both back.
    std::optional<int> tuned = virtualCard->receivedKHz();
    survey->findChild<QPushButton*>("searchBand")->click();
    ASSERT_TRUE(logic->surveying());
    EXPECT_TRUE(survey->findChild<QProgressBar*>("surveyProgress")->isVisible());
    // Nothing can be stored while the survey is still running.
    EXPECT_FALSE(survey->findChild<QPushButton*>("storePresets")->isEnabled());
    survey->findChild<QPushButton*>("cancelSurvey")->click();
    EXPECT_FALSE(logic->surveying());
    EXPECT_EQ(rows()->rowCount(), 1);
    EXPECT_EQ(virtualCard->receivedKHz(), tuned);
    EXPECT_EQ(fieldText(), "87.50");
}

TEST_F(SurveyWindowTest, ThePictureIsSavedAtTheScreensDensity) {
    openSurvey();
    auto* plot = survey->findChild<BandPlot*>("bandPlot");
    QString path = QString::fromStdString((folder.path() / "band.png").string());
    ASSERT_TRUE(plot->savePicture(path));
    QImage saved(path);
    // The widget's size is in logical pixels: at a ratio of 2, a plot of 800 by 300 is saved as
    // 1600 by 600.
    EXPECT_EQ(saved.size(), plot->size() * plot->devicePixelRatio());
    // The folder "no" does not exist, so writing fails, and savePicture() has to report that as
    // false.
    EXPECT_FALSE(plot->savePicture(QString::fromStdString((folder.path() / "no" / "x.png").string())));
}
