#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QList>

#include "desktop/receiver_entry.h"
#include "desktop/survey_calls.h"
#include "ui/tuner_requests.h"

class BusObject;
class ListenerSettings;
class TunerBus;

// org.kxtune.Tuner1: every command of the window, each carried out as its click or key would
// be, and what the window shows. Frequencies are in kHz (99100 is 99.10 MHz), presets numbered
// 1-12 in button order, 0 marking an empty one.
class TunerAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kxtune.Tuner1")
    Q_PROPERTY(uint Frequency READ frequency)
    Q_PROPERTY(bool Signal READ hasSignal)
    Q_PROPERTY(bool Stereo READ stereo)
    Q_PROPERTY(uint Volume READ volume)
    Q_PROPERTY(QList<uint> Presets READ presets)
    Q_PROPERTY(QString StationName READ stationName)
    Q_PROPERTY(bool SetMode READ setMode)
    Q_PROPERTY(bool Muted READ muted)
    Q_PROPERTY(bool CanMute READ canMute)
    Q_PROPERTY(QString Receiver READ receiver)
    Q_PROPERTY(bool Measured READ measured)
    Q_PROPERTY(bool Scanning READ scanning)
    Q_PROPERTY(bool SoundPlayed READ soundPlayed)
    Q_PROPERTY(uint Deemphasis READ deemphasis)
    Q_PROPERTY(bool ForcedMono READ forcedMono)
    Q_PROPERTY(bool Recording READ recording)
    Q_PROPERTY(QString RecordingFile READ recordingFile)
    Q_PROPERTY(uint RecordingSeconds READ recordingSeconds)
    Q_PROPERTY(bool Paused READ paused)
    Q_PROPERTY(qlonglong BehindLive READ behindLive)

public:
    TunerAdaptor(BusObject& object, TunerBus& bus);

    uint frequency() const;
    // As the indicators show them, once measured at the frequency tuned: false before.
    bool hasSignal() const;
    bool stereo() const;
    uint volume() const;
    QList<uint> presets() const;
    QString stationName() const;
    bool setMode() const;
    bool muted() const;
    bool canMute() const;
    // The receiver in use, by its choice ("virtual", "v4l2:/dev/radio0" ...).
    QString receiver() const;
    // Whether Signal and Stereo were measured at the frequency tuned now.
    bool measured() const;
    bool scanning() const;
    // Answers the scan calls waiting for the scan's end, once it has ended.
    void answerScans();
    // Whether a radio's own sound device is played, as the receiver menu's check shows.
    bool soundPlayed() const;
    // The listener's settings, as the receiver menu shows them: de-emphasis in microseconds
    // (50 or 75), and whether the sound plays in mono.
    uint deemphasis() const;
    bool forcedMono() const;
    // The recording under way, or the last one: its file and the seconds it holds.
    bool recording() const;
    QString recordingFile() const;
    uint recordingSeconds() const;
    // Live radio paused, where kxtune plays the receiver's sound; and how far behind live it
    // plays, in microseconds.
    bool paused() const;
    qlonglong behindLive() const;

public slots:
    void StationUp();
    void StationDown();
    void FineUp();
    void FineDown();
    // Returns when the scan has ended; a scan under way is ended instead.
    void ScanUp();
    void ScanDown();
    // Takes the text as the frequency field does when Enter is pressed.
    void EnterFrequency(const QString& text);
    // The preset button as clicked: recalls, fills an empty preset, or stores in Set mode.
    void PressPreset(uint number);
    void RecallPreset(uint number);
    void StorePreset(uint number);
    // The Set/Pick button.
    void SetPick();
    // 0-3, as the slider's four positions.
    void SetVolume(uint level);
    // Where the receiver can mute; an error says so where it cannot.
    void SetMuted(bool muted);
    // What the window's receiver menu offers.
    QList<ReceiverEntry> Receivers();
    // Switches as the menu does, to one of the receivers it offers.
    void ChooseReceiver(const QString& choice);
    // The menu's "play the radio's sound" check.
    void PlaySound(bool played);
    // As the menu's settings; an error says so where the receiver in use cannot.
    void SetDeemphasis(uint microseconds);
    void SetForcedMono(bool mono);
    // "flac" (or empty), "opus" or "wav"; returns the file it records into.
    QString StartRecording(const QString& format);
    // Returns where the recording is kept.
    QString StopRecording();
    // A timed recording at the next "HH:MM", of a frequency in kHz or a preset (the other 0);
    // returns what was set.
    QString AddRecordingTimer(const QString& at, uint seconds, uint frequency, uint preset);
    // Pauses live radio, keeping the programme, where kxtune plays the receiver's sound;
    // elsewhere mutes. Play goes on from where it paused, or unmutes; Live returns to live.
    void Pause();
    void Play();
    void Live();
    // Surveys the band as the window's "Find stations" does, or joins the survey under way, and
    // returns the stations found when it ends; SurveyProgress (0 to 1) tells how far it is.
    QList<SurveyedEntry> Survey();

signals:
    void SurveyProgress(double progress);

private:
    void command(std::uint16_t id);
    void scan(std::uint16_t id);
    // True when done; otherwise the caller gets the error that says why not.
    bool answered(PresetRequest result, uint number);
    // False, with the error sent, when the text is longer than any value the method takes.
    bool shortEnough(const QString& text, qsizetype longest, const char* error);
    // The settings, with the error sent where the receiver offers none to change.
    ListenerSettings* settingsOffered(bool offered(const ListenerSettings&), const char* what);

    BusObject& object_;
    TunerBus& bus_;
    QList<QDBusMessage> scanCalls_;
    SurveyCalls surveyCalls_;
};
