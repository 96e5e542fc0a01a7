#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

#include <map>
#include <memory>

#include "desktop/bus_object.h"
#include "ui/tuner_listener.h"

class QDBusAbstractAdaptor;
class QDBusServiceWatcher;
class QWidget;
class TunerAdaptor;
class TunerDialog;

// The running tuner on the session bus: MPRIS for the desktop's media controls and
// org.kxtune.Tuner1 for kxtunectl. Every change of the tuner, whatever caused it, goes out as
// PropertiesChanged for the properties whose values changed. The first names belong to the
// first tuner; every other waits in the bus's queue for them under names of its own, and takes
// them over when the tuner before it ends.
class TunerBus final : public QObject, public TunerListener {
public:
    TunerBus(TunerDialog& dialog, QWidget& window, QDBusConnection connection);
    ~TunerBus() override;

    TunerDialog& dialog() { return dialog_; }
    QWidget& window() { return window_; }
    QDBusConnection& connection() { return connection_; }
    // The preset last recalled from the bus, which tells apart presets holding one frequency.
    int rememberedPreset = 0;
    // Muted by MPRIS Stop rather than Pause, until the sound comes back.
    bool stopped = false;

    // Whether this tuner holds org.kxtune.Tuner and the MPRIS name without an instance suffix.
    bool holdsFirstNames() const { return instanceNames_.empty(); }

    void tunerChanged(TunerChange what) override;
    void publishChanges();

private:
    void registerOnBus();
    void requestName(const QString& name);
    void ownerChanged(const QString& name, const QString& newOwner);
    void publish(QDBusAbstractAdaptor& adaptor, QVariantMap& published);

    TunerDialog& dialog_;
    QWidget& window_;
    QDBusConnection connection_;
    // The first names, and the instance name held for each while it waits for it.
    QStringList names_;
    std::map<QString, QString> instanceNames_;
    QDBusServiceWatcher* watcher_ = nullptr;
    BusObject mpris_;
    BusObject tuner_;
    std::map<QDBusAbstractAdaptor*, QVariantMap> published_;
    TunerAdaptor* tunerAdaptor_;
};

// Puts the tuner on the session bus; nothing, and not a word, when there is no session bus.
std::unique_ptr<QObject> startTunerBus(TunerDialog& dialog, QWidget& window);
