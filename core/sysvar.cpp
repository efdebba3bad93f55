// The value store of the system variables.

#include "core/sysvar.h"

#include <atomic>
#include <mutex>

#include <QStringList>

namespace {

const I64 _aDefault[SYSVAR_COUNT] = {
#define SYSVAR_DEFAULT(Name, Type, Default, Values, Desc) (I64)(Default),
    SYSVAR_LIST(SYSVAR_DEFAULT)
#undef SYSVAR_DEFAULT
};

const char* const _asName[SYSVAR_COUNT] = {
#define SYSVAR_NAME(Name, Type, Default, Values, Desc) #Name,
    SYSVAR_LIST(SYSVAR_NAME)
#undef SYSVAR_NAME
};

struct DESCRIPTION {
  SYSVAR_TYPE Type;  // value type
  const char* sSet;  // value set, "" when none
  const char* sDesc; // description, "" when none
};

const DESCRIPTION _aDesc[SYSVAR_COUNT] = {
#define SYSVAR_DESC(Name, Type, Default, Values, Desc) {SYSVAR_TYPE_##Type, Values, Desc},
    SYSVAR_LIST(SYSVAR_DESC)
#undef SYSVAR_DESC
};

// Current values; the device thread reads status variables such as VAR_CONNECTED.
struct VALUES {
  std::atomic<I64> a[SYSVAR_COUNT];
  VALUES() {
    for (I32 i = 0; i < SYSVAR_COUNT; i++)
      a[i].store(_aDefault[i]);
  }
};

VALUES& _Values() {
  static VALUES Values;
  return Values;
}

bool _IsValid(SYSVAR_ID Id) {
  return Id >= 0 && Id < SYSVAR_COUNT;
}

// Text values of the text variables, under their mutex.
struct TEXTS {
  std::mutex Mutex;
  QByteArray a[SYSVAR_COUNT];
};

TEXTS& _Texts() {
  static TEXTS Texts;
  return Texts;
}

void _ClearTexts() {
  TEXTS& t = _Texts();
  std::lock_guard<std::mutex> Lock(t.Mutex);
  for (QByteArray& s : t.a)
    s.clear();
}

} // namespace

I64 SYSVAR_GetInt(SYSVAR_ID Id) {
  return _IsValid(Id) ? _Values().a[Id].load() : 0;
}

void SYSVAR_SetInt(SYSVAR_ID Id, I64 Value) {
  if (_IsValid(Id)) _Values().a[Id].store(Value);
}

I64 SYSVAR_GetDefault(SYSVAR_ID Id) {
  return _IsValid(Id) ? _aDefault[Id] : 0;
}

const char* SYSVAR_GetName(SYSVAR_ID Id) {
  return _IsValid(Id) ? _asName[Id] : "";
}

void SYSVAR_ResetAll() {
  for (I32 i = 0; i < SYSVAR_COUNT; i++)
    _Values().a[i].store(_aDefault[i]);
  _ClearTexts();
}

SYSVAR_TYPE SYSVAR_GetType(SYSVAR_ID Id) {
  return _IsValid(Id) ? _aDesc[Id].Type : SYSVAR_TYPE_NONE;
}

bool SYSVAR_IsString(SYSVAR_ID Id) {
  return SYSVAR_GetType(Id) == SYSVAR_TYPE_STRING;
}

const char* SYSVAR_GetValueSet(SYSVAR_ID Id) {
  return _IsValid(Id) ? _aDesc[Id].sSet : "";
}

const char* SYSVAR_GetDescription(SYSVAR_ID Id) {
  return _IsValid(Id) ? _aDesc[Id].sDesc : "";
}

QString SYSVAR_GetValueText(SYSVAR_ID Id, I64 Value) {
  if (SYSVAR_GetType(Id) == SYSVAR_TYPE_SEL) {
    const QStringList aChoice = QString::fromUtf8(_aDesc[Id].sSet).split(QLatin1Char(','));
    for (const QString& Choice : aChoice) {
      const qsizetype Eq = Choice.lastIndexOf(QLatin1Char('='));
      bool Ok = false;
      if (Eq > 0 && Choice.mid(Eq + 1).toLongLong(&Ok) == Value && Ok) return Choice.left(Eq);
    }
  }
  return QString::number(Value);
}

QByteArray SYSVAR_GetText(SYSVAR_ID Id) {
  if (!SYSVAR_IsString(Id)) return QByteArray();
  TEXTS& t = _Texts();
  std::lock_guard<std::mutex> Lock(t.Mutex);
  return t.a[Id];
}

void SYSVAR_SetText(SYSVAR_ID Id, const QByteArray& Text) {
  if (!SYSVAR_IsString(Id)) return;
  TEXTS& t = _Texts();
  std::lock_guard<std::mutex> Lock(t.Mutex);
  t.a[Id] = Text;
}
