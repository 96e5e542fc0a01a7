#pragma once

#include <QBasicTimer>
#include <QDialog>
#include <QTimer>

#include <vector>

#include "ui/dialog_window.h"
#include "ui/preset_names.h"
#include "ui/qt/dialog_builder.h"

class StationStrip;
class TunerDialog;

// The tuner window on screen: it hands the tuner logic the events it handles and leaves the
// rest, painting and closing, to the dialog.
class TunerWindow final : public QDialog, public DialogWindow {
public:
    explicit TunerWindow(TunerDialog& logic);
    ~TunerWindow() override;

    void startStatusTimer();
    void stopStatusTimer();
    int statusTimerId() const { return statusTimer_.timerId(); }

    PointerHandle loadPointer(std::uint16_t pointerId) override;
    void addWindowListEntry(const char* title, PointerHandle icon) override;
    void removeWindowListEntry() override;
    void setFrameIcon(PointerHandle icon) override;
    void setItemText(std::uint16_t id, const char* text) override;
    void queryItemText(std::uint16_t id, char* buffer, std::size_t size) override;
    void postIconPicture(std::uint16_t iconId, PointerHandle picture) override;
    void setSliderArm(std::uint16_t sliderId, std::uint32_t increment) override;
    void after(std::chrono::milliseconds delay, std::function<void()> then) override;
    void setTitle(const std::string& title) override;
    void setItemToolTip(std::uint16_t id, const std::string& text) override;
    void setItemEnabled(std::uint16_t id, bool enabled) override;
    void showNotice(const std::string& text) override;
    void tunerChanged(TunerChange what) override;

protected:
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* control(std::uint16_t id) const;
    void connectControls();
    void fitStrip();
    void followStation(TunerChange what);
    void followStrip();
    // The presets take the names of the stations they hold where these are known, kept soon
    // after, once for a burst of stores. Returns whether a name changed.
    bool namePresets();
    std::string stationKnownAt(Frequency frequency);

    TunerDialog& logic_;
    std::vector<BuiltControl> controls_;
    QSize dialogSize_;  // the described window, which the strip extends downward
    // Made when the first receiver that tells more than the card is in use.
    StationStrip* strip_ = nullptr;
    PresetNames presetNames_;
    bool keepPending_ = false;
    QBasicTimer statusTimer_;
    QTimer stepTimer_;
    std::function<void()> nextStep_;
};
