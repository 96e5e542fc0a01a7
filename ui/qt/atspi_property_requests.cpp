#include "ui/qt/atspi_property_requests.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

#include <initializer_list>

// Exported by QtDBus, declared only in its private headers: every incoming method call passes
// the hooks before it is delivered.
void qDBusAddSpyHook(void (*hook)(const QDBusMessage&));

namespace {

const QString PROPERTIES = QStringLiteral("org.freedesktop.DBus.Properties");
const QString VALUE = QStringLiteral("org.a11y.atspi.Value");
const QString OBJECT_PATHS = QStringLiteral("/org/a11y/atspi/accessible/");
// The name under which Qt's bridge keeps its connection to the accessibility bus.
const QString ACCESSIBILITY_BUS = QStringLiteral("a11y");

struct InterfaceProperties {
    const char* interface;
    std::initializer_list<const char*> names;
};

// The properties of the AT-SPI interfaces that Qt serves; those it cannot give are left out.
const InterfaceProperties ATSPI_PROPERTIES[] = {
    {"org.a11y.atspi.Accessible",
     {"Name", "Description", "Parent", "ChildCount", "Locale", "AccessibleId", "HelpText"}},
    {"org.a11y.atspi.Application", {"ToolkitName", "Version", "AtspiVersion", "Id"}},
    {"org.a11y.atspi.Value", {"MinimumValue", "MaximumValue", "MinimumIncrement", "CurrentValue"}},
    {"org.a11y.atspi.Text", {"CharacterCount", "CaretOffset"}},
    {"org.a11y.atspi.Action", {"NActions"}},
    {"org.a11y.atspi.Selection", {"NSelectedChildren"}},
    {"org.a11y.atspi.Table",
     {"NRows", "NColumns", "Caption", "Summary", "NSelectedRows", "NSelectedColumns"}},
};

QAccessibleInterface* objectAt(const QString& path) {
    QString id = path.mid(OBJECT_PATHS.size());
    bool number = false;
    QAccessible::Id uniqueId = id.toUInt(&number);
    return number ? QAccessible::accessibleInterface(uniqueId) : nullptr;
}

// The value text of a slider, or nothing where the object has none.
QVariant valueText(const QString& path) {
    QAccessibleInterface* object = objectAt(path);
    if (!object || !object->valueInterface()) {
        return {};
    }
    return object->text(QAccessible::Value);
}

// Asked of Qt's adaptor one by one: a call to our own name is delivered at once, in this thread.
QVariantMap allProperties(QDBusConnection& bus, const QString& path, const QString& interface) {
    QVariantMap all;
    for (const InterfaceProperties& known : ATSPI_PROPERTIES) {
        if (interface != QLatin1String(known.interface)) {
            continue;
        }
        for (const char* name : known.names) {
            QDBusMessage get =
                QDBusMessage::createMethodCall(bus.baseService(), path, PROPERTIES, "Get");
            get.setArguments({interface, QString::fromLatin1(name)});
            QDBusMessage answer = bus.call(get);
            if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty()) {
                all.insert(QString::fromLatin1(name),
                           qvariant_cast<QDBusVariant>(answer.arguments().first()).variant());
            }
        }
    }
    if (interface == VALUE) {
        if (QVariant text = valueText(path); text.isValid()) {
            all.insert(QStringLiteral("Text"), text);
        }
    }
    return all;
}

void answer(const QDBusMessage& request) {
    if (request.type() != QDBusMessage::MethodCallMessage || request.interface() != PROPERTIES ||
        !request.path().startsWith(OBJECT_PATHS)) {
        return;
    }
    QDBusConnection bus(ACCESSIBILITY_BUS);
    if (!bus.isConnected()) {
        return;  // not the bridge's request
    }
    QList<QVariant> arguments = request.arguments();
    QString interface = arguments.value(0).toString();
    QString member = request.member();
    if (member == QLatin1String("Get") && arguments.size() == 2 && interface == VALUE &&
        arguments[1].toString() == QLatin1String("Text")) {
        QVariant text = valueText(request.path());
        bus.send(text.isValid() ? request.createReply(QVariant::fromValue(QDBusVariant(text)))
                                : request.createErrorReply(QDBusError::InvalidArgs,
                                                           QStringLiteral("No value text here")));
    } else if (member == QLatin1String("GetAll") && arguments.size() == 1) {
        bus.send(request.createReply(allProperties(bus, request.path(), interface)));
    } else if (arguments.size() < 2) {
        bus.send(request.createErrorReply(QDBusError::InvalidArgs,
                                          QStringLiteral("An interface and a property name")));
    } else {
        return;  // Qt's adaptor answers
    }
    // Answered: what reaches Qt's adaptor now is a request that it refuses without reading
    // past the arguments, and whose refusal goes nowhere. The message is shared, not copied.
    auto& delivered = const_cast<QDBusMessage&>(request);
    delivered.setArguments({interface, QString()});
    delivered.setDelayedReply(true);
}

}  // namespace

void installAtSpiPropertyAnswers() {
    static const bool installed = (qDBusAddSpyHook(answer), true);
    (void)installed;
}
