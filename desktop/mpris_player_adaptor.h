#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QVariantMap>

class BusObject;
class TunerBus;

// org.mpris.MediaPlayer2.Player: the desktop's media keys and panel widget. Next and Previous
// go through the presets that hold a frequency (station steps when none does); the track is
// the station: the artist is its RDS name (or its frequency), the title its radio text (or its
// frequency). Where kxtune plays the receiver's sound, Pause pauses live radio, Play plays on
// from where it paused, and Position is how far behind live it plays, in microseconds: a Seek
// forward comes nearer to live, and one to the end is live again. Elsewhere Pause and Stop
// mute and Play unmutes, where the receiver can mute. One rate; a rate set is ignored.
class MprisPlayerAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ one WRITE ignoreRate)
    Q_PROPERTY(double MinimumRate READ one)
    Q_PROPERTY(double MaximumRate READ one)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ yes)
    Q_PROPERTY(bool CanGoPrevious READ yes)
    Q_PROPERTY(bool CanPlay READ yes)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ yes)

public:
    MprisPlayerAdaptor(BusObject& object, TunerBus& bus);

    QString playbackStatus() const;
    double one() const { return 1.0; }
    void ignoreRate(double) {}
    QVariantMap metadata() const;
    // The four levels as 0, 1/3, 2/3 and 1; a set value goes to the nearest level, but one
    // that differs from the present level always moves at least one level its way, since the
    // desktop's volume keys step by less than a level.
    double volume() const;
    void setVolume(double volume);
    qlonglong position() const;
    bool yes() const { return true; }
    bool no() const { return false; }
    bool canPause() const;
    bool canSeek() const;

public slots:
    void Next();
    void Previous();
    void Play();
    void Pause();
    void PlayPause();
    void Stop();
    void Seek(qlonglong offset);
    void SetPosition(const QDBusObjectPath& track, qlonglong position);
    void OpenUri(const QString& uri);

signals:
    void Seeked(qlonglong position);

private:
    void step(bool next);
    void moveBehindLive(qlonglong delay);

    BusObject& object_;
    TunerBus& bus_;
};
