/*
 * Checks the strip that the tuner window adds below its controls while a receiver with more to
 * tell is in use. The fixture starts on the virtual card and offers a switch between it and a
 * scripted radio; useRadio() makes that switch, receive() changes what the radio tells and runs
 * one tick, and the tests read labels and signal bar by object name. Values set on the radio are
 * expected in the strip after a tick. The font and palette tests change the whole application, so
 * they reopen the window, and the fixture puts the originals back.
 */
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <map>

#include "receiver/receiver_switch.h"
#include "resources/resource_ids.h"
#include "support/scripted_receiver.h"
#include "ui/qt/rich_text.h"
#include "ui/qt/tuner_window_fixture.h"

namespace {

// The card and one radio to switch between, as the right-click menu does.
class CardAndRadio final : public ReceiverSwitch {
public:
    // Both receivers are held by reference and have to outlive this switch.
    CardAndRadio(Receiver& card, Receiver& radio) : card_(card), radio_(radio) {}

    // Any choice other than "radio" means the card.
    Receiver& current() override { return choice_ == "radio" ? radio_ : card_; }
    const std::string& currentChoice() const override { return choice_; }
    std::vector<ReceiverOffer> offers() const override {
        return {{"virtual", "Virtual card"}, {"radio", "Radio"}};
    }
    std::string switchTo(const std::string& choice) override {
        choice_ = choice;
        return {};
    }
    bool soundPlayed() const override { return false; }
    std::string setSoundPlayed(bool) override { return {}; }
    PlayedSound* playedSound() override { return nullptr; }

private:
    Receiver& card_;
    Receiver& radio_;
    std::string choice_ = "virtual";
};

// The real window, opened on the virtual card, then switched to a radio that tells more.
struct StationStripTest : TunerWindowTest {
    ScriptedReceiver radio{"Virtual SDR"};
    std::unique_ptr<CardAndRadio> receivers;
    // Taken when the fixture is built, before a test can change them.
    QFont originalFont = QApplication::font();
    QPalette originalPalette = QApplication::palette();

    // The radio is given its values before the window exists; the receivers are offered last
    // because that needs the card and the logic from the base's SetUp().
    void SetUp() override {
        radio.rds = true;
        radio.signal = SignalMeasure{37, 50, "dB"};
        radio.status = 0;
        TunerWindowTest::SetUp();
        offerReceivers();
    }

    void TearDown() override {
        // The window goes first, so it is not restyled when font and palette are put back.
        window.reset();
        QApplication::setFont(originalFont);
        QApplication::setPalette(originalPalette);
    }

    void offerReceivers() {
        // A new switch starts on "virtual" again, whatever the one before had chosen.
        receivers = std::make_unique<CardAndRadio>(*card, radio);
        logic->offerReceivers(*receivers);
    }

    // A new window needs the receivers offered anew and starts on the card, so a test has to call
    // useRadio() after this.
    void reopen() {
        open();
        offerReceivers();
    }

    void useRadio() {
        logic->chooseReceiver("radio");
        QCoreApplication::processEvents();
    }

    void receive(const std::string& name, const std::string& text) {
        radio.station = name;
        radio.text = text;
        tick();
    }

    QString shown(const char* label) { return find<QLabel>(label)->text(); }
    QString signalText() { return find<QProgressBar>("stripSignal")->text(); }

    // The places of the controls listed by tunerControls(), keyed by name, so that two moments can
    // be compared in one go.
    std::map<std::string, QRect> describedControls() {
        std::map<std::string, QRect> places;
        for (const DialogItem& item : tunerControls()) {
            places[item.name] = find(item.name)->geometry();
        }
        return places;
    }
};

TEST_F(StationStripTest, TheWindowGrowsByTheStripAndShrinksBackForTheCard) {
    QSize cardSize = window->size();
    std::map<std::string, QRect> cardPlaces = describedControls();
    // The strip does not exist until a receiver needs it.
    EXPECT_EQ(window->findChild<QWidget*>("stationStrip"), nullptr);

    useRadio();
    auto* strip = find("stationStrip");
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->isVisible());
    // The strip starts at the old bottom edge and takes the full width, so the controls above can
    // keep their places.
    EXPECT_EQ(strip->geometry(),
              QRect(0, cardSize.height(), cardSize.width(), strip->sizeHint().height()));
    EXPECT_EQ(window->size(), QSize(cardSize.width(), cardSize.height() + strip->height()));
    EXPECT_EQ(describedControls(), cardPlaces);

    logic->chooseReceiver("virtual");
    // Hidden, not deleted: the pointer found above is still in use here.
    EXPECT_FALSE(strip->isVisible());
    EXPECT_EQ(window->size(), cardSize);
    EXPECT_EQ(describedControls(), cardPlaces);
}

TEST_F(StationStripTest, ItShowsWhatTheReceiverTellsInItsOwnUnit) {
    // Without a name the station label falls back to the frequency. The signal is shown as a whole
    // number, 57.4 as "57 %", and the bar stops at the end of its scale: 64 on a scale of 50 reads
    // "64 dB" with the bar at 50. Programme numbers -1, 0 and 32 show nothing, while 10 and 31
    // have names. No signal wins over mono: both flags together give "No station".
    const struct {
        std::string name;
        std::uint8_t status;
        SignalMeasure signal;
        int programme;
        const char* station;
        const char* stereo;
        const char* signalText;
        int signalBar;
        const char* programmeType;
    } cases[] = {
        {"KX ONE", 0, {37, 50, "dB"}, 10, "KX ONE", "Stereo", "37 dB", 37, "Pop music"},
        {"", STATUS_MONO, {57.4, 100, "%"}, -1, "87.50 MHz", "Mono", "57 %", 57, ""},
        {"",
         STATUS_MONO | STATUS_NO_SIGNAL,
         {0, 50, "dB"},
         0,
         "87.50 MHz",
         "No station",
         "0 dB",
         0,
         ""},
        {"KX TWO", STATUS_MONO, {64, 50, "dB"}, 31, "KX TWO", "Mono", "64 dB", 50, "Alarm"},
        {"KX", 0, {20, 50, "dB"}, 32, "KX", "Stereo", "20 dB", 20, ""},
    };
    useRadio();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signalText);
        radio.status = c.status;
        radio.signal = c.signal;
        radio.programme = c.programme;
        receive(c.name, {});
        EXPECT_EQ(shown("stripStation"), c.station);
        EXPECT_EQ(shown("stripStereo"), c.stereo);
        EXPECT_EQ(signalText(), c.signalText);
        EXPECT_EQ(find<QProgressBar>("stripSignal")->value(), c.signalBar);
        EXPECT_EQ(shown("stripProgrammeType"), c.programmeType);
        EXPECT_EQ(shown("stripReceiver"), "Virtual SDR");
    }
}

TEST_F(StationStripTest, NothingIsReportedThatWasNotMeasuredAtTheFrequencyTuned) {
    useRadio();
    tick();
    ASSERT_EQ(signalText(), "37 dB");
    // One fine step goes from 87.50 to 87.55. The frequency follows at once, but stereo and signal
    // were measured at the old one and stay blank until the next tick.
    logic->command(BTN_FINE_UP);
    EXPECT_EQ(shown("stripStation"), "87.55 MHz");
    EXPECT_EQ(shown("stripStereo"), "");
    EXPECT_EQ(signalText(), "");
    tick();
    EXPECT_EQ(shown("stripStereo"), "Stereo");
    EXPECT_EQ(signalText(), "37 dB");
}

TEST_F(StationStripTest, RadioTextsShowAsTypedOnOneLineAndWholeToAScreenReader) {
    const struct {
        std::string name;
        std::string text;
        const char* line;  // what the strip shows
    } cases[] = {
        {"<b>KX</b>", "<img src=/tmp/x.png>", "<img src=/tmp/x.png>"},
        {"A & B", "Rock &amp; roll <a href=\"http://x\">here</a>",
         "Rock &amp; roll <a href=\"http://x\">here</a>"},
        {"KX\nTWO", "First line\nsecond line", "First line second line"},
        {"&KX", "<html><body><h1>big</h1></body></html>", "<html><body><h1>big</h1></body></html>"},
    };
    useRadio();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        receive(c.name, c.text);
        // A line break becomes a space in the strip, in the name as in the text; the tool tip
        // keeps the text as sent.
        std::string name = c.name == "KX\nTWO" ? "KX TWO" : c.name;
        EXPECT_EQ(shown("stripStation").toStdString(), name);
        auto* text = find<QLabel>("stripRadioText");
        EXPECT_EQ(text->text(), c.line);
        EXPECT_EQ(text->accessibleDescription(), c.line);
        EXPECT_EQ(shownAsText(text->toolTip()).toStdString(), c.text);
        EXPECT_EQ(picturesIn(text->toolTip()), 0);
        for (const char* label : {"stripStation", "stripRadioText", "stripProgrammeType",
                                  "stripStereo", "stripReceiver"}) {
            // Left to itself a QLabel guesses the format, and a text that looks like HTML would be
            // drawn as such.
            EXPECT_EQ(find<QLabel>(label)->textFormat(), Qt::PlainText) << label;
        }
    }

    // An RDS radio text holds at most 64 characters, and W is among the widest letters, so this
    // text is sure to need shortening.
    std::string longText(64, 'W');
    receive("KX", longText);
    auto* text = find<QLabel>("stripRadioText");
    EXPECT_LT(text->text().size(), 64);
    // U+2026 is the ellipsis that ends the shortened line; the accessible description still has
    // the whole text.
    EXPECT_TRUE(text->text().endsWith(QChar(0x2026))) << text->text().toStdString();
    EXPECT_EQ(text->accessibleDescription().toStdString(), longText);
    EXPECT_LE(text->fontMetrics().horizontalAdvance(text->text()), text->contentsRect().width());
    EXPECT_EQ(window->width(), find("stationStrip")->width()) << "the window did not widen";
}

TEST_F(StationStripTest, PresetsNameTheStationHeardAtTheirFrequency) {
    useRadio();
    receive("KX <b>1</b>", {});
    // Makes a preset press store the tuned frequency. It is pressed only once: storing into preset
    // 2 further down relies on it still being in effect.
    logic->command(BTN_SET_PICK);
    logic->command(BTN_PRESET_1);
    auto* first = find<QPushButton>("BTN_PRESET_1");
    EXPECT_EQ(first->accessibleName(), "Preset 1, 87.50 MHz, KX <b>1</b>");
    EXPECT_EQ(shownAsText(first->toolTip()), "87.50 MHz, KX <b>1</b>");

    // Stored before the name came: the name follows when it does.
    logic->command(BTN_FINE_UP);
    // The ids of the preset buttons follow one another, so this is the second preset.
    logic->command(BTN_PRESET_1 + 1);
    auto* second = find<QPushButton>("BTN_PRESET_2");
    EXPECT_EQ(second->accessibleName(), "Preset 2, 87.55 MHz");
    EXPECT_EQ(second->toolTip(), "87.55 MHz");
    receive("KX TWO", {});
    EXPECT_EQ(second->accessibleName(), "Preset 2, 87.55 MHz, KX TWO");

    // The card hears no names, but the stations stay where they were heard.
    logic->chooseReceiver("virtual");
    EXPECT_EQ(first->accessibleName(), "Preset 1, 87.50 MHz, KX <b>1</b>");
    EXPECT_EQ(find<QPushButton>("BTN_PRESET_3")->accessibleName(), "Preset 3, empty");
}

TEST_F(StationStripTest, ItFollowsTheFontSize) {
    std::map<int, int> heights;
    for (int pixelSize : {10, 20}) {
        QFont font = originalFont;
        font.setPixelSize(pixelSize);
        // Set before the window is built, so each turn measures a strip laid out in this font from
        // the start.
        QApplication::setFont(font);
        reopen();
        useRadio();
        auto* strip = find("stationStrip");
        heights[pixelSize] = strip->height();
        // The station's name is drawn larger than the application's font, the radio text at
        // exactly its size.
        EXPECT_GT(find("stripStation")->fontInfo().pixelSize(), pixelSize);
        EXPECT_EQ(find("stripRadioText")->fontInfo().pixelSize(), pixelSize);
        // QRect::bottom() is the last row inside, y + height - 1, hence the 1 added: the window
        // ends right under the strip.
        EXPECT_EQ(window->height(), strip->geometry().bottom() + 1);
    }
    EXPECT_GT(heights[20], heights[10]);
}

// The text is drawn in the palette's colour on the palette's background.
TEST_F(StationStripTest, ItFollowsThePalette) {
    const struct {
        QColor background;
        QColor text;
    } palettes[] = {{QColor(240, 240, 240), QColor(10, 10, 10)},
                    {QColor(30, 30, 30), QColor(235, 235, 235)}};
    for (const auto& p : palettes) {
        QPalette palette = originalPalette;
        palette.setColor(QPalette::Window, p.background);
        palette.setColor(QPalette::WindowText, p.text);
        QApplication::setPalette(palette);
        reopen();
        useRadio();
        receive("KX ONE", {});
        QImage name = find("stripStation")->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int nearText = 0, nearBackground = 0;
        for (int y = 0; y < name.height(); ++y) {
            for (int x = 0; x < name.width(); ++x) {
                int grey = qGray(name.pixel(x, y));
                // Near means less than 40 grey levels away. With the light palette that is 0 to 49
                // for the text and 201 to 255 for the background; the shades between, as at
                // smoothed letter edges, count for neither.
                nearText += std::abs(grey - qGray(p.text.rgb())) < 40;
                nearBackground += std::abs(grey - qGray(p.background.rgb())) < 40;
            }
        }
        SCOPED_TRACE(p.background.name().toStdString());
        EXPECT_GT(nearText, 20);
        // A label has more background than letters, so one drawn with the two colours swapped
        // would fail here.
        EXPECT_GT(nearBackground, nearText);
    }
}

// Counts the repaints of a widget and its children.
struct PaintCounter final : QObject {
    int paints = 0;
    // Returning false lets the event go on to its widget, so counting does not change what is
    // drawn.
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

TEST_F(StationStripTest, ATickWithoutNewsRepaintsNothingInIt) {
    useRadio();
    receive("KX ONE", "News at six");
    // One more tick with the same values, and the events still queued, let the strip settle before
    // counting starts.
    tick();
    QCoreApplication::processEvents();
    PaintCounter counter;
    for (QWidget* part : find("stationStrip")->findChildren<QWidget*>()) {
        // One counter watches all the parts, so paints is their sum.
        part->installEventFilter(&counter);
    }
    tick();
    tick();
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    receive("KX ONE", "News at seven");
    QCoreApplication::processEvents();
    // Shows that the counter does see repaints, so the 0 above means something.
    EXPECT_GT(counter.paints, 0);
}

// The accessible value is a bare number, so the name has to carry the unit and to change with it
// when the receiver measures in another.
TEST_F(StationStripTest, AScreenReaderReadsTheSignalWithItsUnitInTheName) {
    useRadio();
    tick();
    QAccessibleInterface* signal = QAccessible::queryAccessibleInterface(find("stripSignal"));
    ASSERT_NE(signal, nullptr);
    EXPECT_EQ(signal->text(QAccessible::Name), "Signal in dB");
    EXPECT_EQ(signal->text(QAccessible::Value), "37");

    radio.signal = SignalMeasure{57, 100, "%"};
    tick();
    EXPECT_EQ(signal->text(QAccessible::Name), "Signal in %");
    EXPECT_EQ(signal->text(QAccessible::Value), "57");
}

}  // namespace
