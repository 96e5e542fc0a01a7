#pragma once

#include <QJsonObject>
#include <QStringList>
#include <QVariantMap>

// The properties of org.kxtune.Tuner1 as kxtunectl prints them: one "name: value" line each,
// or JSON. Both take whichever properties the map holds (all for status, the changed ones
// while watching), in a fixed order, and pass over any they do not know.
QStringList statusLines(const QVariantMap& properties);
QJsonObject statusJson(const QVariantMap& properties);
