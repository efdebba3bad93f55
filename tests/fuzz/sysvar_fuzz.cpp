// Fuzz target: a text given to a system variable as the console, project scripts and the
// settings file give it: parse, convert, look up by name, read back as a stored preference,
// and read as a value set. The first byte picks the variable, the second the shadow flag.

#include <cstdint>
#include <string>
#include <vector>

#include "core/appsettings.h"
#include "core/sysvar.h"
#include "core/sysvar_priv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  if (Size < 2) return 0;
  const SYSVAR* pVar = SYSVAR_GetEntry(pData[0] % SYSVAR_COUNT);
  const bool AlsoShadow = (pData[1] & 1) != 0;
  const std::string Text((const char*)pData + 2, Size - 2);
  const char* s = Text.c_str();
  SYSVAR_Reset();
  SYSVAR_SetValueFromText(pVar, s, AlsoShadow);
  SYSVAR_GetValueText(pVar);
  bool Ok = false;
  const I64 Value = SYSVAR_TextToValue(pVar, s, &Ok);
  SYSVAR_CheckValue(pVar, Value);
  SYSVAR_FormatValue(pVar, Value);
  SYSVAR_FindByName(s);
  SYSVAR_GetIdByName(s, AlsoShadow);
  std::vector<SYSVAR_CHOICE> aItem;
  SYSVAR_ParseChoices(s, &aItem);
  I64 Min = 0, Max = 0;
  SYSVAR_ParseRange(s, &Min, &Max);
  I64 Number = 0;
  SYSVAR_ParseUserNumber(s, AlsoShadow, &Number);
  if (pVar->Id >= SYSVAR_FIRST_PERSISTENT) {
    const QStringList Group = {"AppData", "Preferences", "Preferences"};
    AppSettings::SetValue(Group, QLatin1String(pVar->sName), QString::fromUtf8(s));
    SYSVAR_LoadPreferences();
    AppSettings::Remove(AppSettings::MakeKey(Group, QLatin1String(pVar->sName)));
  }
  return 0;
}
