/*
 * Shows a survey of the band as a sortable list and a picture, and tunes or stores presets from
 * them. The survey itself belongs to the tuner: the buttons only ask it to start or cancel, and
 * the window, registered as a watcher, reads the new state in surveyChanged. While a survey runs
 * the progress and the picture follow it; at its end the list is rebuilt. List cells carry their
 * raw value under SORT_ROLE, which serves sorting, tuning and storing alike.
 */
#include "ui/qt/survey_window.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ui/qt/band_plot.h"
#include "ui/qt/plain_text.h"
#include "ui/qt/programme_types.h"
#include "ui/survey_presets.h"
#include "ui/tuner_dialog.h"

namespace {

// These are the model's column numbers, so the cells in row() and the header labels must keep this
// order. COLUMNS is the count and stays last.
enum Column { FREQUENCY, NAME, PROGRAMME_TYPE, SIGNAL, STEREO, COLUMNS };
constexpr int SORT_ROLE = Qt::UserRole;
constexpr int PROGRESS_STEPS = 1000;
// Rows of the list that stay in sight on a short screen, the picture made smaller for them.
constexpr int LIST_ROWS = 6;

// The key sorts by value where the text would not: as text "101.1" comes before "98.5", as
// frequencies it comes after. The item has no owner until its row is appended to the model.
QStandardItem* cell(const QString& text, const QVariant& sortKey) {
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    item->setData(sortKey, SORT_ROLE);
    return item;
}

QList<QStandardItem*> row(const SurveyedStation& station) {
    QString name = plainLine(station.name);
    QString type = programmeTypeName(station.programmeType);
    QString signal = station.signal ? QStringLiteral("%1 %2")
                                          .arg(station.signal->value, 0, 'f', 1)
                                          .arg(QString::fromUtf8(station.signal->unit))
                                    : QString();
    // Stations without a measure sort below every measured one.
    double signalKey = station.signal ? station.signal->value : -HUGE_VAL;
    // Cells in the order of Column. The frequency's key is also what tune and storeAsPresets read
    // back, so it must stay the plain Frequency and not its text.
    return {cell(megahertzText(station.frequency), station.frequency), cell(name, name),
            cell(type, type), cell(signal, signalKey),
            cell(station.stereo ? QStringLiteral("Stereo") : QStringLiteral("Mono"),
                 station.stereo)};
}

QPushButton* button(const char* name, const QString& text, QWidget* parent) {
    auto* made = new QPushButton(text, parent);
    made->setObjectName(name);
    // Screen readers get the text without shortcut mark and dots: "Save pi&cture..." becomes "Save
    // picture". The copy is needed because remove() changes the string it is called on.
    made->setAccessibleName(QString(text).remove(u'&').remove(QStringLiteral("...")));
    // Enter belongs to the list, where it tunes; no button is pressed by it.
    made->setAutoDefault(false);
    return made;
}

}  // namespace

// Builds the widgets and connects them before registering as a watcher, since surveyChanged uses
// nearly all of them.
SurveyWindow::SurveyWindow(TunerDialog& tuner, QWidget* owner)
    : QDialog(owner, Qt::Window), tuner_(tuner) {
    setObjectName("surveyWindow");
    setWindowTitle(QStringLiteral("Find stations"));
    setAccessibleName(QStringLiteral("Find stations"));

    summary_ = new QLabel(this);
    summary_->setObjectName("surveySummary");
    summary_->setTextFormat(Qt::PlainText);
    progress_ = new QProgressBar(this);
    progress_->setObjectName("surveyProgress");
    progress_->setAccessibleName(QStringLiteral("Survey progress"));
    progress_->setRange(0, PROGRESS_STEPS);
    progress_->setTextVisible(false);
    search_ = button("searchBand", QStringLiteral("&Search the band"), this);
    cancel_ = button("cancelSurvey", QStringLiteral("Cancel"), this);

    model_ = new QStandardItemModel(0, COLUMNS, this);
    model_->setHorizontalHeaderLabels({QStringLiteral("Frequency"), QStringLiteral("Name"),
                                       QStringLiteral("Programme type"),
                                       QStringLiteral("Signal"), QStringLiteral("Stereo")});
    model_->setSortRole(SORT_ROLE);
    table_ = new QTableView(this);
    table_->setObjectName("stationList");
    table_->setAccessibleName(QStringLiteral("Stations found"));
    table_->setModel(model_);
    table_->setSortingEnabled(true);
    table_->sortByColumn(FREQUENCY, Qt::AscendingOrder);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    // Columns as wide as what they hold and the name taking the rest, so that a window made
    // narrow by a large font shows every column without scrolling sideways.
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(NAME, QHeaderView::Stretch);
    // Tab moves on to the next control instead of from cell to cell, so the keyboard can leave the
    // list.
    table_->setTabKeyNavigation(false);

    plot_ = new BandPlot(this);
    store_ = button("storePresets", QStringLiteral("Store as &presets"), this);
    store_->setToolTip(QStringLiteral("The stations picked, or else the twelve strongest, "
                                      "into presets 1 to C"));
    save_ = button("savePicture", QStringLiteral("Save pi&cture..."), this);

    auto* top = new QHBoxLayout;
    top->addWidget(summary_, 1);
    top->addWidget(progress_, 1);
    top->addWidget(cancel_);
    top->addWidget(search_);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(save_);
    bottom->addWidget(store_);
    split_ = new QSplitter(Qt::Vertical, this);
    split_->addWidget(plot_);
    split_->addWidget(table_);
    // Neither the picture nor the list can be dragged down to nothing.
    split_->setChildrenCollapsible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(split_, 1);
    layout->addLayout(bottom);

    connect(search_, &QPushButton::clicked, this, &SurveyWindow::startSurvey);
    connect(cancel_, &QPushButton::clicked, this, [this] { tuner_.cancelSurvey(); });
    connect(store_, &QPushButton::clicked, this, &SurveyWindow::storeAsPresets);
    connect(save_, &QPushButton::clicked, this, &SurveyWindow::savePicture);
    // The cell activated may be in any column, so the frequency is taken from its row. Sorting
    // reorders the model itself, with no proxy between, so the view's row is the model's row.
    connect(table_, &QTableView::activated, this, [this](const QModelIndex& index) {
        tune(model_->item(index.row(), FREQUENCY)->data(SORT_ROLE).toUInt());
    });
    plot_->onChannelClicked = [this](Frequency frequency) { tune(frequency); };

    tuner_.addSurveyWatcher(*this);
    // Set to the opposite of the truth so that the first surveyChanged sees a change and sets up
    // everything. With no survey running it becomes true: the last result is shown, and the
    // progress bar and "Cancel" are hidden.
    wasSurveying_ = !tuner_.surveying();
    surveyChanged();
}

// The tuner holds a reference to this watcher until it is removed here, so the tuner must outlive
// the window.
SurveyWindow::~SurveyWindow() {
    tuner_.removeSurveyWatcher(*this);
}

SurveyWindow& SurveyWindow::openFor(QWidget& owner, TunerDialog& tuner) {
    // Without a meta-object of its own, it is told apart by its name and its type.
    auto* window = dynamic_cast<SurveyWindow*>(
        owner.findChild<QWidget*>(QStringLiteral("surveyWindow"), Qt::FindDirectChildrenOnly));
    if (!window) {
        // The owner deletes it. Closing only hides it, so the next call finds the same window with
        // its list and its place.
        window = new SurveyWindow(tuner, &owner);
        window->fitScreen(owner);
        // Only a new window starts a survey by itself, and only if none is running and none is
        // kept; opening it again never does.
        if (!tuner.surveying() && tuner.lastSurvey().empty()) {
            window->startSurvey();
        }
    }
    window->show();
    window->raise();
    window->activateWindow();
    return *window;
}

// Cuts the preferred size to the screen's free area, gives the list its rows if height was lost,
// then centres the window on its owner and pushes it back inside the free area.
void SurveyWindow::fitScreen(const QWidget& owner) {
    QRect free = owner.screen()->availableGeometry();
    // The title bar is the window manager's, outside the window's own size.
    int title = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    QSize wanted = sizeHint();
    // With 800 pixels free and a title bar of 30, a wanted height of 900 becomes 770.
    resize(wanted.boundedTo(QSize(free.width(), free.height() - title)));
    if (height() < wanted.height()) {
        // The window may not have been shown yet, so the layout is run now; otherwise the
        // splitter's height read below would not be that of the new size.
        layout()->activate();
        int list = table_->horizontalHeader()->sizeHint().height() + 2 * table_->frameWidth() +
                   LIST_ROWS * table_->verticalHeader()->defaultSectionSize();
        int room = split_->height() - split_->handleWidth();
        // The picture gets what the list leaves, but not less than its minimum. With a room of 400
        // and a list of 220 it gets 180; if its minimum is 200 it gets 200, and the list the other
        // 200.
        int picture = std::max(plot_->minimumSizeHint().height(), room - list);
        split_->setSizes({picture, room - picture});
    }
    QRect placed(QPoint(), size());
    placed.moveCenter(owner.frameGeometry().center());
    // QRect's bottom() is the last row inside, hence the + 1: with 800 rows from 0, a title of 30
    // and a height of 770, the lowest top is 799 - 770 + 1 = 30. std::max keeps the upper bound
    // from falling below the lower one, which std::clamp does not allow, when the window is larger
    // than the free area.
    placed.moveTop(std::clamp(placed.top(), free.top() + title,
                              std::max(free.top() + title, free.bottom() - height() + 1)));
    placed.moveLeft(std::clamp(placed.left(), free.left(),
                               std::max(free.left(), free.right() - width() + 1)));
    move(placed.topLeft());
}

void SurveyWindow::startSurvey() {
    tuner_.startSurvey();
}

// Called at each step, at the end and at each tune: only what changed is redone.
void SurveyWindow::surveyChanged() {
    // Done at every call, as a tune alone also leads here.
    plot_->setTuned(tuner_.state().currentFrequency);
    bool surveying = tuner_.surveying();
    if (surveying) {
        followSurvey();
    } else if (wasSurveying_) {
        // Reached when a survey has just ended, or at the first call. A tune in between leaves the
        // list alone, and with it the user's selection and sorting.
        showResult(tuner_.lastSurvey());
    }
    if (surveying != wasSurveying_) {
        wasSurveying_ = surveying;
        progress_->setVisible(surveying);
        cancel_->setVisible(surveying);
        search_->setEnabled(!surveying);
        // Tested after showResult, which has just renewed shown_; while a survey runs, the
        // stations of the one before cannot be stored.
        store_->setEnabled(!surveying && !shown_.empty());
        if (surveying) {
            summary_->setText(QStringLiteral("Searching the band..."));
        }
    }
}

// Call only while tuner_.surveying() holds: the survey under way is dereferenced without a test.
void SurveyWindow::followSurvey() {
    const BandSurvey& survey = *tuner_.surveyUnderWay();
    // A progress of 0.25 gives step 250 of 1000.
    progress_->setValue(static_cast<int>(std::lround(survey.progress() * PROGRESS_STEPS)));
    plot_->showSurvey(tuner_.band(), survey.levels(), QString::fromUtf8(survey.levelUnit()),
                      survey.stations());
}

void SurveyWindow::showResult(const SurveyResult& result) {
    // A copy of its own, from which storeAsPresets later picks the strongest, so that the presets
    // match the list on show.
    shown_ = result.stations;
    model_->removeRows(0, model_->rowCount());
    for (const SurveyedStation& station : shown_) {
        model_->appendRow(row(station));
    }
    table_->resizeColumnsToContents();
    plot_->showSurvey(tuner_.band(), result.levels, QString::fromStdString(result.levelUnit),
                      result.stations);
    summary_->setText(result.empty() ? QStringLiteral("No survey yet")
                      : shown_.size() == 1
                          ? QStringLiteral("1 station found")
                          : QStringLiteral("%1 stations found").arg(shown_.size()));
    // Also needed here and not only in surveyChanged, since it follows the stations just shown: an
    // empty list leaves nothing to store.
    store_->setEnabled(!shown_.empty());
}

// The list and the picture both tune through here. The frequency goes in as text because that is
// what enterFrequency takes.
void SurveyWindow::tune(Frequency frequency) {
    tuner_.enterFrequency(megahertzText(frequency).toStdString());
}

void SurveyWindow::storeAsPresets() {
    std::vector<Frequency> picked;
    // Gives one index for each selected row, in the frequency column, however many cells the row
    // has.
    for (const QModelIndex& index : table_->selectionModel()->selectedRows(FREQUENCY)) {
        picked.push_back(model_->itemFromIndex(index)->data(SORT_ROLE).toUInt());
    }
    // The selection has no dependable order, so picks of 101.1 and 98.5 are handed on as 98.5,
    // 101.1. The leading :: below is needed to reach the free function, as the plain name would
    // find this method.
    std::sort(picked.begin(), picked.end());
    ::storeAsPresets(tuner_, picked.empty()
                                 ? strongestStations(shown_, static_cast<std::size_t>(PRESET_COUNT))
                                 : picked);
}

void SurveyWindow::savePicture() {
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save picture"),
                                                QStringLiteral("band.png"),
                                                QStringLiteral("PNG pictures (*.png)"));
    // An empty path means the file dialog was cancelled, which is no error and brings no message.
    if (!path.isEmpty() && !plot_->savePicture(path)) {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Save picture"),
                        QStringLiteral("The picture could not be written to %1.").arg(path),
                        QMessageBox::Ok, this);
        // The path is part of the message, and a file name with < or & in it must not be read as
        // markup.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
}
