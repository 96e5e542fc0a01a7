#pragma once

#include <QDBusAbstractAdaptor>
#include <QStringList>

class BusObject;
class TunerBus;

// org.mpris.MediaPlayer2: who the player is, and raising or closing its window.
class MprisRootAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ yes)
    Q_PROPERTY(bool CanRaise READ yes)
    Q_PROPERTY(bool HasTrackList READ no)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ none)
    Q_PROPERTY(QStringList SupportedMimeTypes READ none)

public:
    MprisRootAdaptor(BusObject& object, TunerBus& bus);

    bool yes() const { return true; }
    bool no() const { return false; }
    // With the receiver's name, and the process id of any tuner but the first.
    QString identity() const;
    // The installed kxtune.desktop, without its extension.
    QString desktopEntry() const { return QStringLiteral("kxtune"); }
    QStringList none() const { return {}; }

public slots:
    void Raise();
    // Closes the window as its close button does, so the settings are saved.
    void Quit();

private:
    TunerBus& bus_;
};
