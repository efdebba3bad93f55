// AppSettings: the application-wide, per-user settings, kept in memory during the run.
//
// Load copies the platform store into the map at start, Save writes the map back whole at
// exit; in between only the map is used. Keys are paths of parts separated by "/".
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include "core/types.h"

namespace AppSettings {

void Load();
void Save();
QString MakeKey(const QStringList& Group, const QString& Key);
void SetValue(const QStringList& Group, const QString& Key, const QVariant& Value);
QVariant Value(const QStringList& Group, const QString& Key, const QVariant& Default = QVariant());
bool Contains(const QStringList& Group, const QString& Key);
QStringList ChildKeys(const QStringList& Group);
I32 Remove(const QString& FullKey);
// Every full key of the map, in key order.
QStringList Keys();
// Empties the map (the store is untouched until Save).
void Clear();

} // namespace AppSettings
