#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantMap>

// Prints each change of the tuner's properties as it arrives: the status lines of the changed
// properties, or one JSON object per change.
class ChangePrinter final : public QObject {
    Q_OBJECT

public:
    explicit ChangePrinter(bool json) : json_(json) {}

public slots:
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);

private:
    bool json_;
};
