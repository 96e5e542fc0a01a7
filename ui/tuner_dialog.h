#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "receiver/band.h"
#include "receiver/receiver.h"
#include "shell/tuner_state.h"
#include "ui/dialog_window.h"
#include "ui/survey_result.h"
#include "ui/tuner_listener.h"

class PlayedSound;
class PresetNameRecord;
class ReceiverSwitch;
class Recordings;

// Slider notification codes.
inline constexpr std::uint16_t SLN_CHANGE = 1;
inline constexpr std::uint16_t SLN_SLIDERTRACK = 2;

// What the tuner window does with each event it handles. The toolkit delivers the events and
// keeps everything else (painting, closing) to its default processing. It drives whichever
// Receiver it is given without knowing which one it is.
class TunerDialog {
public:
    TunerDialog(TunerState& state, Receiver& receiver) : state_(state), receiver_(&receiver) {}

    void initialize(DialogWindow& window);
    void timerTick(std::uint16_t timerId);
    void control(std::uint16_t id, std::uint16_t code, std::uint32_t position);
    void minimiseChanged(bool minimised);
    void destroy();
    void command(std::uint16_t id);
    void character(std::uint16_t character);

    // Tunes the receiver to the current frequency and shows it.
    void retuneAndShow();

    // Drives `receiver` from now on, an open one, at the present volume and frequency. The old
    // one is left as it is; its owner closes it.
    void useReceiver(Receiver& receiver);
    Receiver& receiver() const { return *receiver_; }

    // The receivers the window offers to switch to; none until start-up hands them over.
    void offerReceivers(ReceiverSwitch& receivers) { receivers_ = &receivers; }
    ReceiverSwitch* receivers() const { return receivers_; }
    // Recording what is heard; none until start-up hands it over.
    void offerRecordings(Recordings& recordings) { recordings_ = &recordings; }
    Recordings* recordings() const { return recordings_; }
    // Recordings tell of each start and end here, so that the listener hears of them too.
    void recordingChanged() { notify(TunerChange::Recording); }
    // Switches to the chosen receiver at once; a problem with it is shown, the window runs on.
    void chooseReceiver(const std::string& choice);
    // Whether a radio's own sound device is played, saved for the next start.
    void playSound(bool played);
    // The listener's settings, applied at once and saved; a refusal is shown, and returned.
    std::string setDeemphasis(int microseconds);
    std::string setForcedMono(bool mono);
    std::string chooseBand(const std::string& name);
    // The frequency field's text taken as if typed and confirmed with Enter; false when it
    // names no frequency of the band and nothing happened.
    bool enterFrequency(std::string_view text);
    // Tunes back to where the tuner was, on the grid or off it (108.00, a frequency as loaded).
    void returnTo(Frequency frequency);
    // The slider arm moved to the level by someone other than the user's hand: the volume
    // follows as it does for a drag, and the arm goes there.
    void chooseVolume(VolumeLevel level);

    // Silences the receiver, or brings its sound back, where it can mute.
    void setMuted(bool muted);
    bool muted() const { return muted_; }

    // Pausing live radio. Where kxtune plays the receiver's sound the programme is kept while
    // paused, and play goes on from where it paused, behind live; elsewhere pausing mutes and
    // playing unmutes. Every tune returns to live.
    bool canTimeShift() const { return timeShiftSound() != nullptr; }
    void pause();
    void play();
    void goLive();
    // The kept programme is paused (a mute is muted()).
    bool paused() const;
    // How far behind live what is heard is; zero when live.
    std::chrono::microseconds behindLive() const;
    // Moves what is heard to `delay` behind live, or as far back as is kept; zero is live.
    void playBehindLive(std::chrono::microseconds delay);

    // One listener at most; nullptr for none.
    void setListener(TunerListener* listener) { listener_ = listener; }

    const TunerState& state() const { return state_; }
    // The band of the receiver in use, and its text for messages ("87.50 to 107.90 MHz").
    const Band& band() const { return band_; }
    std::string bandText() const;

    std::uint8_t statusShown() const { return statusShown_; }
    // Whether the status shown was measured at the frequency tuned now: not right after a tune,
    // nor while the window is minimised and the receiver is not asked.
    bool statusMeasured() const { return statusMeasured_; }

    bool scanning() const { return scan_.has_value(); }
    // Ends a scan where it is; nothing happens without one.
    void stopScan();
    // The RDS station name as the window shows it; empty when there is none.
    const std::string& stationName() const { return stationNameShown_; }
    // The RDS radio text as the frequency field's tool tip shows it; empty when there is none.
    const std::string& radioText() const { return radioTextShown_; }
    bool setMode() const { return setMode_; }

    // Surveys the band, the receiver's own way where it has one, else a channel at a time. A
    // scan ends first. Any command, a typed frequency or cancelSurvey ends it, and the tuner goes
    // back to the frequency it was on; nothing happens while one is under way.
    void startSurvey();
    void cancelSurvey();
    bool surveying() const { return survey_ != nullptr; }
    // The survey under way; null when none is.
    const BandSurvey* surveyUnderWay() const { return survey_.get(); }
    // The last survey that ran to its end, in this run or an earlier one.
    const SurveyResult& lastSurvey();
    // How many surveys ran to their end in this run.
    unsigned surveysFinished() const { return surveysFinished_; }
    // Where finished surveys are kept; none until start-up hands it over.
    void keepSurveysIn(SurveyRecord& record) { surveyRecord_ = &record; }
    // Where the presets' station names are kept; none until start-up hands it over.
    void keepPresetNamesIn(PresetNameRecord& record) { presetNameRecord_ = &record; }
    PresetNameRecord* presetNameRecord() const { return presetNameRecord_; }
    void addSurveyWatcher(SurveyWatcher& watcher);
    void removeSurveyWatcher(SurveyWatcher& watcher);

private:
    void stationStep(bool up);
    void fineStep(bool up);
    void presetPressed(int slot);
    void toggleSetMode();
    void scan(bool up);
    void scanStep();
    void scanSettled();
    void scanHeard(std::uint8_t status);
    void scanReading();
    void seekStep();
    void takeTypedFrequency();
    std::string outOfBandNotice(Frequency f) const;
    bool takeFrequencyText();
    void showRadioData();
    void reportProblem();
    void takeCapabilities();
    void notify(TunerChange what);
    void tell(const std::string& problem);
    // Keeps the radio muted while its sound is awaited, and lets it go once the sound plays.
    void followSoundHold();
    // What the receiver learnt off the window's thread: the end of its open, and the controls
    // its device refused.
    void followReceiver();
    void receiverOpened();
    // The sound kxtune plays for the receiver in use, where there is any to play.
    PlayedSound* timeShiftSound() const;
    void surveyStep();
    void endSurvey(bool finished, bool retune);

    TunerState& state_;
    Receiver* receiver_;
    Band band_ = CARD_BAND;
    // How long a scan step waits before it asks whether a station is heard.
    std::chrono::milliseconds settling_{50};
    // The device finds the next station itself; else, where its signal climbs after a tune, a
    // scan step reads it until two readings agree.
    bool seeks_ = false;
    bool signalSettles_ = false;
    bool volumeWorks_ = true;
    bool opening_ = false;  // the receiver is still taking its device
    ReceiverSwitch* receivers_ = nullptr;
    Recordings* recordings_ = nullptr;
    DialogWindow* window_ = nullptr;

    bool minimised_ = false;
    std::uint8_t statusNow_ = 0;
    // Both bits set: the pictures the template gives the icons.
    std::uint8_t statusShown_ = 0x0B;
    PointerHandle stereo_ = 0;
    PointerHandle mono_ = 0;
    PointerHandle signal_ = 0;
    PointerHandle noSignal_ = 0;

    bool statusMeasured_ = false;
    bool statusFree_ = false;  // asking the receiver costs nothing, so it is asked while minimised

    // A scan under way: its direction, where it began and how many steps it has taken; the
    // readings of the step's signal so far, and whether the device is seeking.
    struct Scan {
        bool up;
        Frequency start;
        Frequency steps;
        int readings = 0;
        std::optional<std::pair<std::uint8_t, std::optional<int>>> lastReading;
        bool seeking = false;
    };
    std::optional<Scan> scan_;

    bool setMode_ = false;  // the next preset press stores instead of recalling
    bool muted_ = false;
    bool soundHeld_ = false;  // muted while its sound is awaited, whatever muted_ says
    TunerListener* listener_ = nullptr;

    std::unique_ptr<BandSurvey> survey_;
    std::optional<SurveyResult> lastSurvey_;
    SurveyRecord* surveyRecord_ = nullptr;
    PresetNameRecord* presetNameRecord_ = nullptr;
    unsigned surveysFinished_ = 0;
    std::vector<SurveyWatcher*> surveyWatchers_;

    // The RDS texts the title and the frequency field's tool tip show.
    std::string stationNameShown_;
    std::string radioTextShown_;
};
