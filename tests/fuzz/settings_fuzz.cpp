// Fuzz target: the per-user settings store as the program reads it at start. The input is the
// store's file; its values are read into the settings map, taken by the preferences as the
// program takes them, read in the forms the windows ask for, and written back and read again.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <cstdint>
#include <cstdlib>

#include "core/appsettings.h"
#include "core/sysvar.h"
#include "core/sysvar_priv.h"
#include "tests/fuzz/fuzz_util.h"

namespace {

// The store's file under a configuration folder of the scratch folder, set before the first
// use of the store.
QString _StoreFile() {
  static const QString Path = [] {
    const QString Dir = QString::fromUtf8(FUZZ_ScratchPath("config"));
    QDir().mkpath(Dir + "/Korvan");
    setenv("XDG_CONFIG_HOME", Dir.toUtf8().constData(), 1);
    return Dir + "/Korvan/Tavio.conf";
  }();
  return Path;
}

// Reads every value in the forms the readers use.
void _ReadAll(const QStringList& Keys) {
  for (const QString& Key : Keys) {
    const QVariant v = AppSettings::Value(QStringList(), Key);
    v.toInt();
    v.toBool();
    v.toString();
    v.toStringList();
    v.toByteArray();
    AppSettings::ChildKeys(QStringList{Key});
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  const QString Path = _StoreFile();
  QFile File(Path);
  if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
  File.write((const char*)pData, (qint64)Size);
  File.close();
  AppSettings::Clear();
  AppSettings::Load();
  const QStringList Keys = AppSettings::Keys();
  _ReadAll(Keys);
  SYSVAR_Reset();
  SYSVAR_LoadPreferences();
  AppSettings::Save();
  AppSettings::Clear();
  AppSettings::Load();
  _ReadAll(AppSettings::Keys());
  SYSVAR_Reset();
  return 0;
}
