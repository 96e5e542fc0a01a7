/*
 * Puts the tuner on the session bus as two exported objects and keeps clients' view of its
 * properties current. Construction takes a snapshot of the adaptors' properties, registers the
 * objects, asks for the names, and only then starts listening to the dialog. Each change the
 * dialog reports then leads to a fresh read, a comparison with the snapshot and a signal for each
 * adaptor that differs. Ownership of the names is followed separately through a service watcher,
 * and taking over a name publishes as well.
 */
#include "desktop/tuner_bus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusServiceWatcher>
#include <QMetaProperty>

#include <unistd.h>

#include "desktop/bus_names.h"
#include "desktop/mpris_player_adaptor.h"
#include "desktop/mpris_root_adaptor.h"
#include "desktop/receiver_entry.h"
#include "desktop/session_bus.h"
#include "desktop/tuner_adaptor.h"
#include "ui/tuner_dialog.h"

namespace {

// Reads the name the adaptor class declares with Q_CLASSINFO, so that change signals carry the
// same interface name under which Qt exports the adaptor.
QString interfaceOf(const QDBusAbstractAdaptor& adaptor) {
    const QMetaObject* meta = adaptor.metaObject();
    return QString::fromLatin1(meta->classInfo(meta->indexOfClassInfo("D-Bus Interface")).value());
}

// How far behind live the sound plays changes all the time while paused: it is read when
// asked, never sent.
bool everChanging(const QMetaProperty& property) {
    return qstrcmp(property.name(), "Position") == 0 || qstrcmp(property.name(), "BehindLive") == 0;
}

QVariantMap propertiesOf(const QDBusAbstractAdaptor& adaptor) {
    QVariantMap values;
    const QMetaObject* meta = adaptor.metaObject();
    // Starting at propertyOffset() leaves out what is inherited, such as QObject's objectName,
    // which is no part of the D-Bus interface.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        QMetaProperty property = meta->property(i);
        if (everChanging(property)) {
            continue;
        }
        values.insert(QString::fromLatin1(property.name()), property.read(&adaptor));
    }
    return values;
}

}  // namespace

TunerBus::TunerBus(TunerDialog& dialog, QWidget& window, QDBusConnection connection)
    : dialog_(dialog), window_(window), connection_(std::move(connection)) {
    // The adaptors live on the heap because Qt has the object they are attached to delete them;
    // published_ and tunerAdaptor_ only point at them.
    for (QDBusAbstractAdaptor* adaptor : std::initializer_list<QDBusAbstractAdaptor*>{
             new MprisRootAdaptor(mpris_, *this), new MprisPlayerAdaptor(mpris_, *this),
             tunerAdaptor_ = new TunerAdaptor(tuner_, *this)}) {
        // The baseline for publish(); nothing is sent for it.
        published_[adaptor] = propertiesOf(*adaptor);
    }
    registerOnBus();
    dialog_.setListener(this);
}

TunerBus::~TunerBus() {
    // Detached first, so that the dialog cannot call a listener that is being taken apart.
    dialog_.setListener(nullptr);
    // Names go before the objects, so no client finds a name with nothing behind it. Releasing a
    // name still owned by another tuner takes this one out of the queue.
    for (const QString& name : names_) {
        connection_.unregisterService(name);
    }
    for (const auto& [first, instance] : instanceNames_) {
        connection_.unregisterService(instance);
    }
    connection_.unregisterObject(QString::fromLatin1(MPRIS_PATH));
    connection_.unregisterObject(QString::fromLatin1(TUNER_PATH));
}

// The objects come first, so that whoever sees a name appear can call it at once.
void TunerBus::registerOnBus() {
    // QtDBus can marshal these types only once they are registered, so this comes before any
    // caller can reach the adaptors.
    qDBusRegisterMetaType<QList<uint>>();
    qDBusRegisterMetaType<ReceiverEntry>();
    qDBusRegisterMetaType<QList<ReceiverEntry>>();
    qDBusRegisterMetaType<SurveyedEntry>();
    qDBusRegisterMetaType<QList<SurveyedEntry>>();
    connection_.registerObject(QString::fromLatin1(MPRIS_PATH), &mpris_,
                               QDBusConnection::ExportAdaptors);
    connection_.registerObject(QString::fromLatin1(TUNER_PATH), &tuner_,
                               QDBusConnection::ExportAdaptors);
    watcher_ = new QDBusServiceWatcher(this);
    watcher_->setConnection(connection_);
    watcher_->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString& name, const QString&, const QString& newOwner) {
                ownerChanged(name, newOwner);
            });
    for (const char* name : {MPRIS_SERVICE, TUNER_SERVICE}) {
        requestName(QString::fromLatin1(name));
    }
}

// Queued rather than refused, so the bus hands the name over when its owner ends.
void TunerBus::requestName(const QString& name) {
    // Watched before it is asked for, so that a handover soon after the request is not missed.
    watcher_->addWatchedService(name);
    names_.append(name);
    QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        connection_.interface()->registerService(name, QDBusConnectionInterface::QueueService,
                                                 QDBusConnectionInterface::DontAllowReplacement);
    // Only ServiceRegistered means the name is held now; a queued request and a failed call both
    // go on to the instance name.
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        return;
    }
    // The process id keeps waiting tuners apart: process 4242 gets a name ending in 4242.
    QString instance = name + QString::fromLatin1(INSTANCE_SUFFIX) + QString::number(getpid());
    if (connection_.registerService(instance)) {
        instanceNames_[name] = instance;
    }
}

void TunerBus::ownerChanged(const QString& name, const QString& newOwner) {
    auto instance = instanceNames_.find(name);
    // baseService() is this connection's unique name, so only a handover to this very tuner
    // passes. A name held from the start has no instance entry and is ignored here too.
    if (newOwner != connection_.baseService() || instance == instanceNames_.end()) {
        return;
    }
    connection_.unregisterService(instance->second);
    instanceNames_.erase(instance);
    // Comes after the erase, so that holdsFirstNames() already gives its new answer when the
    // properties are read.
    publishChanges();
}

void TunerBus::tunerChanged(TunerChange what) {
    // Cleared before publishing, so that the properties read next no longer see a stop once the
    // sound is back.
    if (what == TunerChange::Muted && !dialog_.muted()) {
        stopped = false;
    }
    publishChanges();
    // Comes last, so that whatever answerScans() sends follows the changed properties on the
    // connection.
    if (what == TunerChange::Scanning) {
        tunerAdaptor_->answerScans();
    }
}

void TunerBus::publishChanges() {
    for (auto& [adaptor, values] : published_) {
        publish(*adaptor, values);
    }
}

// Sends the properties whose values differ from those last sent.
void TunerBus::publish(QDBusAbstractAdaptor& adaptor, QVariantMap& published) {
    QVariantMap changed;
    QVariantMap now = propertiesOf(adaptor);
    for (auto value = now.cbegin(); value != now.cend(); ++value) {
        // A key missing from the snapshot gives an invalid QVariant, which differs from any valid
        // value.
        if (published.value(value.key()) != value.value()) {
            changed.insert(value.key(), value.value());
        }
    }
    // Makes publishChanges() cheap in bus traffic: it may be called after any event, even one that
    // changed nothing.
    if (changed.isEmpty()) {
        return;
    }
    published = now;
    // The adaptor's parent is the exported object it belongs to, and so decides the path.
    QString path = QString::fromLatin1(adaptor.parent() == &mpris_ ? MPRIS_PATH : TUNER_PATH);
    QDBusMessage signal =
        QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    // The empty list is the signal's invalidated properties: every changed one travels with its
    // value, so clients need not ask again.
    signal << interfaceOf(adaptor) << changed << QStringList();
    connection_.send(signal);
}

std::unique_ptr<QObject> startTunerBus(TunerDialog& dialog, QWidget& window) {
    if (!sessionBusConfigured()) {
        return nullptr;
    }
    QDBusConnection connection = QDBusConnection::sessionBus();
    if (!connection.isConnected()) {
        return nullptr;
    }
    // The result keeps references to dialog and window, and its destructor calls the dialog, so
    // the caller must destroy it before either.
    return std::make_unique<TunerBus>(dialog, window, connection);
}
