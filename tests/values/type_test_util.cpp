#include "tests/values/type_test_util.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <cstring>

#include "core/coreif.h"
#include "core/hostif.h"
#include "elf/elfp.h"
#include "values/CTypeDesc.h"

namespace {

CORE_PLUGIN_API _API; // only the base-type entry is filled
QStringList _LogLines;

// What the first installation found, put back by TEST_RestorePlugin: a core plug-in that an
// earlier test loaded for the whole process (the expression target keeps one) stays usable.
struct SAVED_CORE {
  bool Valid = false;                    // an installation is outstanding
  const CORE_PLUGIN_API* pAPI = nullptr; // the table that was installed
  CORE_INFO Info = {};                   // the core's information record
  U32 InstAlignment = 1;                 // the alignment the instruction readers use
};
SAVED_CORE _Saved;

void _AddText(const QString& Text, I32 /*Class*/) {
  _LogLines.append(Text);
}

} // namespace

bool TEST_InstallArmBaseTypes() {
  static void* hLib = dlopen(CORE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
  if (hLib == nullptr) return false;
  auto* pfGetAPI =
      reinterpret_cast<CORE_PLUGIN_GET_API_FUNC*>(dlsym(hLib, CORE_PLUGIN_EXPORT_GET_API));
  CORE_PLUGIN_API Full;
  memset(&Full, 0, sizeof(Full));
  if (pfGetAPI == nullptr || pfGetAPI(&Full, sizeof(Full), 0x03000030) != 0) return false;
  memset(&_API, 0, sizeof(_API));
  _API.pfDescribeBaseType = Full.pfDescribeBaseType;
  if (!_Saved.Valid) _Saved = {true, Core::GetPluginAPI(), Core::Info, Core::InstAlignment};
  // The base-type entry alone gives no address size: sizes never come from a core that an
  // earlier test left loaded.
  Core::Info.DefaultAddrSize = 0;
  Core::SetPluginAPI(&_API);
  return _API.pfDescribeBaseType != nullptr;
}

void TEST_RemovePlugin() {
  Core::SetPluginAPI(nullptr);
}

void TEST_RestorePlugin() {
  if (!_Saved.Valid) return TEST_RemovePlugin();
  Core::Info = _Saved.Info;
  Core::InstAlignment = _Saved.InstAlignment;
  Core::SetPluginAPI(_Saved.pAPI);
  _Saved = SAVED_CORE();
}

void TEST_NewGeneration() {
  ELF_FILE* pFile = ELFP_Open(TEST_ValuesFirmware("values_m3_O0.elf").toUtf8().constData(), false);
  ASSERT_NE(nullptr, pFile);
  CTypeDesc(0, 0); // a lookup under the new generation empties the cache
  ELFP_Close(pFile);
}

QStringList TEST_TakeLogLines() {
  CONSOLE_SetAddTextFunc(_AddText);
  QStringList Lines = _LogLines;
  _LogLines.clear();
  return Lines;
}

QString TEST_ValuesFirmware(const char* sName) {
  return QStringLiteral(TAVIO_FIRMWARE_DIR "/") + QLatin1String(sName);
}

QString TEST_TightGdbText(const QString& Text) {
  static const QRegularExpression Blank(QStringLiteral(" (?=[*&\\[(])"));
  return QString(Text).remove(Blank);
}

QMap<QString, QString> TEST_ReadAccepted(const QString& Path) {
  QMap<QString, QString> Accepted;
  QFile File(Path);
  EXPECT_TRUE(File.open(QIODevice::ReadOnly | QIODevice::Text)) << Path.toStdString();
  for (const QString& Raw : QString::fromUtf8(File.readAll()).split('\n')) {
    QString Line = Raw.section('#', 0, 0).trimmed();
    if (Line.isEmpty()) continue;
    Accepted.insert(Line.section(' ', 0, 1), Line.section(' ', 2).trimmed());
  }
  return Accepted;
}
