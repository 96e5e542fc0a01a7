#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

#include <map>
#include <memory>

#include "desktop/bus_object.h"
#include "ui/tuner_listener.h"

class QDBusAbstractAdaptor;
class QWidget;
class TunerAdaptor;
class TunerDialog;

// The running tuner on the session bus: MPRIS for the desktop's media controls and
// org.kxtune.Tuner1 for kxtunectl. Every change of the tuner, whatever caused it, goes out as
// PropertiesChanged for the properties whose values changed.
class TunerBus final : public QObject, public TunerListener {
public:
    TunerBus(TunerDialog& dialog, QWidget& window, QDBusConnection connection);
    ~TunerBus() override;

    TunerDialog& dialog() { return dialog_; }
    QWidget& window() { return window_; }
    QDBusConnection& connection() { return connection_; }
    // The preset last recalled from the bus, which tells apart presets holding one frequency.
    int rememberedPreset = 0;

    void tunerChanged(TunerChange what) override;

private:
    void registerOnBus();
    void publish(QDBusAbstractAdaptor& adaptor, QVariantMap& published);

    TunerDialog& dialog_;
    QWidget& window_;
    QDBusConnection connection_;
    QStringList names_;
    BusObject mpris_;
    BusObject tuner_;
    std::map<QDBusAbstractAdaptor*, QVariantMap> published_;
    TunerAdaptor* tunerAdaptor_;
};

// Puts the tuner on the session bus; nothing, and not a word, when there is no session bus.
std::unique_ptr<QObject> startTunerBus(TunerDialog& dialog, QWidget& window);
