// The value store of the system variables.

#include "core/sysvar.h"

#include <atomic>

namespace {

const I64 _aDefault[SYSVAR_COUNT] = {
#define SYSVAR_DEFAULT(Name, Default) (I64)(Default),
    SYSVAR_LIST(SYSVAR_DEFAULT)
#undef SYSVAR_DEFAULT
};

const char* const _asName[SYSVAR_COUNT] = {
#define SYSVAR_NAME(Name, Default) #Name,
    SYSVAR_LIST(SYSVAR_NAME)
#undef SYSVAR_NAME
};

// Current values; the device thread reads status variables such as VAR_CONNECTED.
struct VALUES {
  std::atomic<I64> a[SYSVAR_COUNT];
  VALUES() {
    for (I32 i = 0; i < SYSVAR_COUNT; i++) a[i].store(_aDefault[i]);
  }
};

VALUES& _Values() {
  static VALUES Values;
  return Values;
}

bool _IsValid(SYSVAR_ID Id) { return Id >= 0 && Id < SYSVAR_COUNT; }

} // namespace

I64 SYSVAR_GetInt(SYSVAR_ID Id) { return _IsValid(Id) ? _Values().a[Id].load() : 0; }

void SYSVAR_SetInt(SYSVAR_ID Id, I64 Value) {
  if (_IsValid(Id)) _Values().a[Id].store(Value);
}

I64 SYSVAR_GetDefault(SYSVAR_ID Id) { return _IsValid(Id) ? _aDefault[Id] : 0; }

const char* SYSVAR_GetName(SYSVAR_ID Id) { return _IsValid(Id) ? _asName[Id] : ""; }

void SYSVAR_ResetAll() {
  for (I32 i = 0; i < SYSVAR_COUNT; i++) _Values().a[i].store(_aDefault[i]);
}
