// AppSettings: the in-memory settings map and its copy in the platform store.
#include "core/appsettings.h"

#include <QMap>
#include <QSettings>

namespace AppSettings {

namespace {

// The map of the run, keyed by full key; ordered, so ChildKeys come in key order.
QMap<QString, QVariant>& _Map() {
  static QMap<QString, QVariant> Map;
  return Map;
}

// Names of the per-user platform store, kept in its native format.
const char* const ORGANIZATION = "Korvan";
const char* const APPLICATION = "Tavio";

} // namespace

void Load() {
  const QSettings Store(ORGANIZATION, APPLICATION);
  QMap<QString, QVariant>& Map = _Map();
  for (const QString& Key : Store.allKeys()) {
    Map.insert(Key, Store.value(Key));
  }
}

// The store is emptied first, so keys removed during the run are gone from it.
void Save() {
  QSettings Store(ORGANIZATION, APPLICATION);
  Store.clear();
  const QMap<QString, QVariant>& Map = _Map();
  for (auto It = Map.cbegin(); It != Map.cend(); ++It) {
    Store.setValue(It.key(), It.value());
  }
  Store.sync();
}

QString MakeKey(const QStringList& Group, const QString& Key) {
  QString FullKey;
  for (const QString& Part : Group) {
    FullKey += Part + QLatin1Char('/');
  }
  FullKey += Key;
  return FullKey.replace(QLatin1String("//"), QLatin1String("/"));
}

void SetValue(const QStringList& Group, const QString& Key, const QVariant& Value) {
  _Map().insert(MakeKey(Group, Key), Value);
}

QVariant Value(const QStringList& Group, const QString& Key, const QVariant& Default) {
  return _Map().value(MakeKey(Group, Key), Default);
}

bool Contains(const QStringList& Group, const QString& Key) {
  return _Map().contains(MakeKey(Group, Key));
}

// Names from the last "/" on, "/" included, so MakeKey of the group and a name gives the key.
QStringList ChildKeys(const QStringList& Group) {
  const QString Prefix = MakeKey(Group, QString());
  QStringList Names;
  for (const QString& Key : _Map().keys()) {
    if (Key.contains(Prefix)) {
      Names.append(Key.mid(Key.lastIndexOf(QLatin1Char('/'))));
    }
  }
  return Names;
}

I32 Remove(const QString& FullKey) {
  return static_cast<I32>(_Map().remove(FullKey));
}

QStringList Keys() {
  return _Map().keys();
}

void Clear() {
  _Map().clear();
}

} // namespace AppSettings
