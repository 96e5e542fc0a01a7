#pragma once

#include <QDialog>

#include "ui/survey_result.h"

class BandPlot;
class QLabel;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStandardItemModel;
class QTableView;
class TunerDialog;

// "Find stations": the stations a survey of the band found, sortable by each column, and a
// picture of the band. A survey runs from here with its progress shown and can be cancelled;
// double-clicking a station or clicking the picture tunes there, and "Store as presets" fills
// the presets with the stations picked, or the twelve strongest. Opened, it shows the last
// survey kept; without one it starts a survey at once. A dialog of its own, not modal, so screen
// readers announce it as a window; Esc closes it.
class SurveyWindow final : public QDialog, public SurveyWatcher {
public:
    SurveyWindow(TunerDialog& tuner, QWidget* owner);
    ~SurveyWindow() override;

    // The owner's survey window, made the first time, shown and raised.
    static SurveyWindow& openFor(QWidget& owner, TunerDialog& tuner);

    void surveyChanged() override;
    void startSurvey();
    void storeAsPresets();
    void savePicture();

private:
    void showResult(const SurveyResult& result);
    void followSurvey();
    void tune(Frequency frequency);
    // Opens within the free area of the owner's screen, the list showing several rows.
    void fitScreen(const QWidget& owner);

    TunerDialog& tuner_;
    bool wasSurveying_ = false;
    QLabel* summary_;
    QProgressBar* progress_;
    QPushButton* search_;
    QPushButton* cancel_;
    QPushButton* store_;
    QPushButton* save_;
    QStandardItemModel* model_;
    QTableView* table_;
    BandPlot* plot_;
    QSplitter* split_;
    std::vector<SurveyedStation> shown_;
};
