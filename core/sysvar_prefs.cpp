// The persistence of the user preferences in the settings store.
#include <QVariant>

#include "core/appsettings.h"
#include "core/log.h"
#include "core/sysvar.h"
#include "core/sysvar_priv.h"

namespace {

const QStringList& _Group() {
  static const QStringList Group = {QStringLiteral("AppData"), QStringLiteral("Preferences"),
                                    QStringLiteral("Preferences")};
  return Group;
}

// A stored text as the variable's value: a u64 preference in 64 bits or, as written by
// earlier runs, as a 32-bit signed pattern; the others as a 32-bit pattern, signed or not.
bool _StoredToValue(const SYSVAR* pVar, const QString& Text, I64* pValue) {
  bool Ok = false;
  if (SYSVAR_Is64(pVar)) {
    *pValue = (I64)Text.toULongLong(&Ok);
    if (Ok) return true;
  }
  const I64 n = Text.toLongLong(&Ok);
  if (!Ok || n < INT32_MIN || n > (I64)UINT32_MAX) return false;
  *pValue = SYSVAR_Is64(pVar) ? (I64)(U32)n : SYSVAR_Widen(pVar, n);
  return SYSVAR_CheckValue(pVar, *pValue) == 0;
}

} // namespace

void SYSVAR_SavePreferences() {
  for (I32 Id = SYSVAR_FIRST_PERSISTENT; Id < SYSVAR_COUNT; Id++) {
    const SYSVAR* pVar = SYSVAR_GetEntry(Id);
    const I64 Shadow = SYSVAR_GetShadow((SYSVAR_ID)Id);
    const QVariant Value = SYSVAR_Is64(pVar) ? QVariant((qulonglong)Shadow) : QVariant((int)Shadow);
    AppSettings::SetValue(_Group(), QLatin1String(pVar->sName), Value);
  }
}

void SYSVAR_LoadPreferences() {
  for (I32 Id = SYSVAR_FIRST_PERSISTENT; Id < SYSVAR_COUNT; Id++) {
    const SYSVAR* pVar = SYSVAR_GetEntry(Id);
    const QVariant Stored = AppSettings::Value(_Group(), QLatin1String(pVar->sName));
    I64 Value = SYSVAR_GetDefaultValue(pVar);
    if (Stored.isValid() && !_StoredToValue(pVar, Stored.toString(), &Value)) {
      LOG_Warning(QStringLiteral("SYSVAR_LoadPreferences: %1: invalid stored value \"%2\", "
                                 "default used")
                      .arg(QLatin1String(pVar->sName), Stored.toString()));
      Value = SYSVAR_GetDefaultValue(pVar);
    }
    SYSVAR_SetValue(pVar, Value, true);
  }
}
