// Fuzz target: a semihosting configuration text as a project file or the settings dialog gives
// it. Parsed, built again and parsed once more it gives the same list; every pair lies within
// the text; every permission is asked (no prompt: the asking part is not run).

#include <cstdint>
#include <cstdlib>

#include <QString>

#include "gui/windows/terminal/CSemihostSettingsDialog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  typedef CSemihostSettingsDialog SH;
  const QString Text = QString::fromUtf8((const char*)pData, (qsizetype)Size);
  SH::ParseConfigText(Text);
  const QList<QPair<QString, QString>> First = SH::GetSettings();
  for (const auto& Pair : First) {
    if (Pair.first.isEmpty() || Pair.second.isEmpty() || !Text.contains(Pair.first) ||
        !Text.contains(Pair.second))
      abort();
  }
  SH::ParseConfigText(SH::GetConfigText());
  if (SH::GetSettings() != First) abort();
  SH::ValidateSettings();
  for (U32 Op : {0u, 1u, 2u, 14u, 15u, 0x40u}) {
    for (U32 Flags = 0; Flags < 16; Flags++) {
      if (SH::GetFileOpPermission(Op, Flags) > SEMIHOST_DENY) abort();
      char acText[100];
      SH::GetFileOpDescription(Op, Flags, acText);
    }
  }
  for (const SEMIHOST_KEY& Key : SEMIHOST_KEYS) {
    SH::GetSettingValue(Key.sName);
    SH::GetSettingText(Key.sName);
  }
  SH::SetSettingValue("AllowRename", Size);
  if (SH::GetSettingValue("AllowRename") != (U64)Size && SH::FindSetting("AllowRename") < 0)
    abort();
  return 0;
}
