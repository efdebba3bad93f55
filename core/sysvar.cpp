// The system variables: the table, the store, lookup by name, values and their texts, and
// the resets.
#include "core/sysvar.h"
#include "core/sysvar_priv.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <vector>

#include <QStringList>

#include "core/const.h"

namespace {

// The default column holds a number or, for string variables, a text.
template <class T> constexpr U64 _NumDefault(T Value) {
  if constexpr (std::is_integral_v<T>) {
    // A negative default becomes its 64-bit two's complement pattern; SYSVAR_Widen brings it back
    // to the width of the variable's type before it is used as a value.
    return (U64)Value;
  } else {
    return 0;
  }
}

// Counterpart of _NumDefault: numeric rows get an empty text, so a text default can be read for
// any valid id without a null check.
template <class T> constexpr const char* _TextDefault(T Value) {
  if constexpr (std::is_integral_v<T>) {
    return "";
  } else {
    return Value;
  }
}

// The same list is expanded into this table, _aDefault and _asDefaultText, so the three share one
// row order. Code below uses an id directly as the index into each of them, so a row's position
// must equal its id.
const SYSVAR _aVar[SYSVAR_COUNT] = {
#define SYSVAR_ROW(Name, Type, Default, Flags, Values, Display, Desc)                              \
  {Name, #Name, Desc, &SYSVAR_TYPE_##Type, Flags, Display, Values},
    SYSVAR_LIST(SYSVAR_ROW)
#undef SYSVAR_ROW
};

const U64 _aDefault[SYSVAR_COUNT] = {
#define SYSVAR_DEFAULT(Name, Type, Default, Flags, Values, Display, Desc) _NumDefault(Default),
    SYSVAR_LIST(SYSVAR_DEFAULT)
#undef SYSVAR_DEFAULT
};

const char* const _asDefaultText[SYSVAR_COUNT] = {
#define SYSVAR_DEFAULT_TEXT(Name, Type, Default, Flags, Values, Display, Desc)                     \
  _TextDefault(Default),
    SYSVAR_LIST(SYSVAR_DEFAULT_TEXT)
#undef SYSVAR_DEFAULT_TEXT
};

// Legacy preference names and their current names, looked up in this order.
const struct {
  const char* sOld;
  const char* sNew;
} _aLegacy[] = {
    {"PREF_SHOW_EXPANSION_BAR", "PREF_SHOW_EXP_INDICATORS"},
    {"PREF_SHOW_SIDEBAR_SRC", "PREF_SHOW_BP_BAR_SRC"},
    {"PREF_SHOW_SIDEBAR_ASM", "PREF_SHOW_BP_BAR_ASM"},
    {"PREF_SHOW_CODE_PROFILE_SRC", "PREF_SHOW_EXEC_COUNTERS_SRC"},
    {"PREF_SHOW_CODE_PROFILE_ASM", "PREF_SHOW_EXEC_COUNTERS_ASM"},
    {"PREF_PREPEND_FUNC_CLASS_NAMES", "PREF_PREFIX_FUNC_CLASS_NAMES"},
    {"PREF_DATA_GRAPH_DATA_LIMIT", "PREF_DATA_SAMPLING_DATA_LIMIT"},
};

// Must match the span _BoundSlot maps, because it sizes apBound and the array handed to the bind
// function.
constexpr I32 _NUM_BOUND = 3; // ids 21..23 live in the device's configuration

// The value and shadow records. Numbers are atomic cells that any thread reads; texts are
// under their mutex.
struct STORE {
  std::atomic<I64> aValue[SYSVAR_COUNT];
  std::atomic<I64> aShadow[SYSVAR_COUNT];
  // Set by SYSVAR_MarkChanged and cleared by SYSVAR_Reset. It records that a set took place, not
  // that the value differs from its default, which SYSVAR_IsNonDefault works out.
  std::atomic<bool> aChanged[SYSVAR_COUNT];
  std::atomic<I32*> apBound[_NUM_BOUND]; // null: no value location
  std::mutex TextMutex;
  QByteArray aText[SYSVAR_COUNT];
  QByteArray aShadowText[SYSVAR_COUNT];
  STORE() {
    for (I32 i = 0; i < SYSVAR_COUNT; i++) {
      aValue[i].store(SYSVAR_Widen(&_aVar[i], (I64)_aDefault[i]));
      aShadow[i].store(aValue[i].load());
      aChanged[i].store(false);
      aText[i] = aShadowText[i] = _asDefaultText[i];
    }
    for (std::atomic<I32*>& p : apBound)
      p.store(nullptr);
  }
};

// The store is built on first use, which C++ makes thread-safe for a local static, so no caller
// has to initialise it before reading a default.
STORE& _Store() {
  static STORE Store;
  return Store;
}

SYSVAR_BIND_FUNC* _pfBind = nullptr;

bool _IsValid(I32 Id) {
  return Id >= 0 && Id < SYSVAR_COUNT;
}

// Slot of a bound id, -1 for the others.
I32 _BoundSlot(I32 Id) {
  // With ids 21..23 bound, 21 gives slot 0 and 23 gives slot 2, while 24 gives -1 and uses the
  // ordinary value cell.
  return Id >= VAR_TIF_SPEED && Id <= VAR_TIF_SCAN_CHAIN_LEN ? Id - VAR_TIF_SPEED : -1;
}

// The device thread reads and writes the bound parameters too: whole 32-bit accesses.
I32 _LoadBound(const I32* p) {
  // Relaxed order only keeps the 32-bit value from being torn; it orders no other memory between
  // the two threads.
  return __atomic_load_n(p, __ATOMIC_RELAXED);
}

void _StoreBound(I32* p, I32 Value) {
  __atomic_store_n(p, Value, __ATOMIC_RELAXED);
}

bool _IsTypeNamed(const SYSVAR* pVar, const char* sName, Qt::CaseSensitivity Cs) {
  if (pVar == nullptr || pVar->pType == nullptr || pVar->pType->pfGetTypeName == nullptr) {
    return false;
  }
  // The type is recognised by the name it reports, whereas SYSVAR_Is64 and SYSVAR_Widen compare
  // the descriptor's address.
  return QLatin1String(pVar->pType->pfGetTypeName()).compare(QLatin1String(sName), Cs) == 0;
}

// An id 0..117 from a whole text in C notation; -1 otherwise.
I32 _IdFromNumber(const char* sText) {
  bool Ok = false;
  const I64 n = QByteArray(sText).toLongLong(&Ok, 0);
  // The comparison with the 32-bit cast rejects numbers that only look valid once truncated:
  // 4294967301 casts to 5, a valid id, but differs from 5 and gives -1.
  return Ok && _IsValid((I32)n) && n == (I32)n ? (I32)n : -1;
}

I32 _IdFromName(const char* sText, Qt::CaseSensitivity Cs) {
  const QLatin1String Text(sText);
  for (const SYSVAR& Var : _aVar) {
    if (Text.compare(QLatin1String(Var.sName), Cs) == 0) return Var.Id;
  }
  return -1;
}

// The value-set text split into items at every ','.
QStringList _ValueSetItems(const SYSVAR* pVar) {
  // Splitting an empty text would yield one empty item, so an empty set returns early to give no
  // items at all.
  if (pVar == nullptr || pVar->sValueSet == nullptr || *pVar->sValueSet == '\0') return {};
  return QString::fromUtf8(pVar->sValueSet).split(QLatin1Char(','));
}

// Tries the readings in a fixed order: choice name, script constant, choice value, and last the
// position in the list. An earlier match wins, so a number that is both a value and a position
// counts as the value.
bool _ChoiceTextToValue(const SYSVAR* pVar, const char* sText, I64* pValue) {
  const QStringList aName = SYSVAR_GetChoiceNames(pVar);
  const QList<I64> aValue = SYSVAR_GetChoiceValues(pVar);
  const QString Text = QString::fromUtf8(sText);
  // Names and values both come from _ValueSetItems with one entry per item, so the same index
  // addresses the same choice in both lists.
  for (int i = 0; i < aName.size(); i++) {
    if (aName[i].compare(Text, Qt::CaseInsensitive) == 0) {
      *pValue = i < aValue.size() ? aValue[i] : 0;
      return true;
    }
  }
  const SCRIPT_CONSTANT* pConst = CONST_Find(sText);
  // A known constant counts only if its value is one of the choices; otherwise the text goes on to
  // the numeric readings.
  if (pConst != nullptr && aValue.contains(pConst->Value)) {
    *pValue = pConst->Value;
    return true;
  }
  bool Ok = false;
  const I64 n = QByteArray(sText).toLongLong(&Ok, 0);
  if (Ok && aValue.contains(n)) {
    *pValue = n;
    return true;
  }
  // With the set "Off=0,On=4", the text "4" has already matched a value, while "1" matches none
  // and is taken as position 1, giving 4.
  if (Ok && n >= 0 && n < aName.size()) {
    *pValue = n < aValue.size() ? aValue[(int)n] : 0;
    return true;
  }
  *pValue = -1;
  return false;
}

bool _NumberTextToValue(const SYSVAR* pVar, const char* sText, I64* pValue) {
  const QByteArray Text(sText);
  bool Ok = false;
  *pValue = Text.toLongLong(&Ok, 0);
  if (Ok) return true;
  // Numbers above the signed maximum fail the first parse. For 64-bit variables they are read as
  // unsigned and keep their bits, so 0xFFFFFFFFFFFFFFFF is returned as -1.
  if (SYSVAR_Is64(pVar)) {
    *pValue = (I64)Text.toULongLong(&Ok, 0);
    if (Ok) return true;
  }
  // Reached only by texts that are not plain numbers; a negative result means the text is no speed
  // either, and the constants are tried last.
  const I64 Speed = CONST_ParseSpeed(sText);
  if (Speed >= 0) {
    *pValue = Speed;
    return true;
  }
  const SCRIPT_CONSTANT* pConst = CONST_Find(sText);
  *pValue = pConst != nullptr ? pConst->Value : 0;
  return pConst != nullptr;
}

// The default of an entry into its value (and shadow) record, texts included; the bound
// parameters keep their values.
void _RestoreDefault(const SYSVAR& Var) {
  // Writes the cells directly and leaves aChanged alone. For a bound id only the shadow has a
  // visible effect, since its value is read through apBound.
  STORE& s = _Store();
  const I64 Default = SYSVAR_Widen(&Var, (I64)_aDefault[Var.Id]);
  s.aValue[Var.Id].store(Default);
  s.aShadow[Var.Id].store(Default);
  if (SYSVAR_IsString(&Var)) {
    std::lock_guard<std::mutex> Lock(s.TextMutex);
    s.aText[Var.Id] = s.aShadowText[Var.Id] = _asDefaultText[Var.Id];
  }
}

} // namespace

//
// Internals
//

I64 SYSVAR_Widen(const SYSVAR* pVar, I64 Value) {
  // Brings a number to the form its type has in 64 bits. The bits 0xFFFFFFFF become -1 for
  // SYSVAR_TYPE_INT and 4294967295 for the other 32-bit types; 64-bit values pass unchanged. A
  // null entry is treated as unsigned 32-bit.
  if (SYSVAR_Is64(pVar)) return Value;
  if (pVar != nullptr && pVar->pType == &SYSVAR_TYPE_INT) return (I64)(I32)(U32)Value;
  return (I64)(U32)Value;
}

bool SYSVAR_Is64(const SYSVAR* pVar) {
  return pVar != nullptr && pVar->pType == &SYSVAR_TYPE_U64;
}

// Returns false and leaves *pValue untouched if the entry is not from the table or its bound
// parameter has no location at the moment.
bool SYSVAR_LoadValue(const SYSVAR* pVar, I64* pValue) {
  const I32 Id = SYSVAR_GetIndex(pVar);
  if (Id < 0) return false;
  const I32 Slot = _BoundSlot(Id);
  if (Slot >= 0) {
    // The pointer is loaded once, so the null check and the read use the same location even if
    // SYSVAR_Unbind runs in between.
    const I32* p = _Store().apBound[Slot].load();
    if (p == nullptr) return false;
    *pValue = SYSVAR_Widen(pVar, _LoadBound(p));
    return true;
  }
  *pValue = SYSVAR_Widen(pVar, _Store().aValue[Id].load());
  return true;
}

I32 SYSVAR_StoreValue(const SYSVAR* pVar, I64 Value, bool AlsoShadow) {
  const I32 Id = SYSVAR_GetIndex(pVar);
  if (Id < 0) return -1;
  STORE& s = _Store();
  const I64 Stored = SYSVAR_Widen(pVar, Value);
  const I32 Slot = _BoundSlot(Id);
  if (Slot >= 0) {
    I32* p = s.apBound[Slot].load();
    // Leaves before the shadow is written, so a failed store changes neither record.
    if (p == nullptr) return -1;
    _StoreBound(p, (I32)Stored);
  } else {
    s.aValue[Id].store(Stored);
  }
  if (AlsoShadow) s.aShadow[Id].store(Stored);
  return 0;
}

QByteArray SYSVAR_CutUtf8(const QByteArray& Text, int MaxBytes) {
  if (Text.size() <= MaxBytes) return Text;
  int n = MaxBytes;
  // Text[n] is the first byte to be dropped. If it is a continuation byte (10xxxxxx), the cut
  // would split a character, so it moves back to the lead byte. For 61 C3 A9 and a limit of 2, A9
  // moves n to 1 and only 61 is kept.
  while (n > 0 && ((U8)Text[n] & 0xC0) == 0x80)
    n--;
  return Text.left(n);
}

void SYSVAR_StoreText(const SYSVAR* pVar, const QByteArray& Text, bool AlsoShadow) {
  if (!SYSVAR_IsString(pVar)) return;
  STORE& s = _Store();
  // One byte is reserved for a terminator, so a stored text fits a buffer of SYSVAR_TEXT_SIZE, the
  // size SYSVAR_FormatValue passes to the type's formatter.
  const QByteArray Cut = SYSVAR_CutUtf8(Text, SYSVAR_TEXT_SIZE - 1);
  std::lock_guard<std::mutex> Lock(s.TextMutex);
  s.aText[pVar->Id] = Cut;
  if (AlsoShadow) s.aShadowText[pVar->Id] = Cut;
}

void SYSVAR_MarkChanged(const SYSVAR* pVar) {
  const I32 Id = SYSVAR_GetIndex(pVar);
  if (Id >= 0) _Store().aChanged[Id].store(true);
}

I64 SYSVAR_GetShadow(SYSVAR_ID Id) {
  return _IsValid(Id) ? _Store().aShadow[Id].load() : 0;
}

QByteArray SYSVAR_GetShadowText(SYSVAR_ID Id) {
  if (!SYSVAR_IsString(Id)) return QByteArray();
  STORE& s = _Store();
  std::lock_guard<std::mutex> Lock(s.TextMutex);
  // The copy is made while the lock is held, so the caller's text is unaffected by later stores.
  return s.aShadowText[Id];
}

const char* SYSVAR_GetDefaultText(SYSVAR_ID Id) {
  return _IsValid(Id) ? _asDefaultText[Id] : "";
}

//
// Reads and direct writes
//

const SYSVAR* SYSVAR_GetEntry(I32 Id) {
  return _IsValid(Id) ? &_aVar[Id] : nullptr;
}

// Returns 0 for an invalid id and also for a bound parameter without a location; use
// SYSVAR_LoadValue where that must be told apart from a real 0.
I64 SYSVAR_GetInt(SYSVAR_ID Id) {
  if (!_IsValid(Id)) return 0;
  const I32 Slot = _BoundSlot(Id);
  if (Slot < 0) return _Store().aValue[Id].load();
  I64 Value = 0;
  SYSVAR_LoadValue(&_aVar[Id], &Value);
  return Value;
}

// Touches neither the shadow nor the changed flag, and checks no range. A write to a bound
// parameter without a location is dropped silently.
void SYSVAR_SetInt(SYSVAR_ID Id, I64 Value) {
  if (!_IsValid(Id)) return;
  const I32 Slot = _BoundSlot(Id);
  if (Slot < 0) {
    _Store().aValue[Id].store(Value);
  } else if (I32* p = _Store().apBound[Slot].load()) {
    _StoreBound(p, (I32)Value);
  }
}

I64 SYSVAR_GetDefault(SYSVAR_ID Id) {
  return _IsValid(Id) ? (I64)_aDefault[Id] : 0;
}

const char* SYSVAR_GetName(SYSVAR_ID Id) {
  return _IsValid(Id) ? _aVar[Id].sName : "";
}

const SYSVAR_TYPE* SYSVAR_GetType(SYSVAR_ID Id) {
  return _IsValid(Id) ? _aVar[Id].pType : nullptr;
}

bool SYSVAR_IsString(SYSVAR_ID Id) {
  return SYSVAR_IsString(SYSVAR_GetEntry(Id));
}

const char* SYSVAR_GetValueSet(SYSVAR_ID Id) {
  return _IsValid(Id) ? _aVar[Id].sValueSet : "";
}

const char* SYSVAR_GetDescription(SYSVAR_ID Id) {
  return _IsValid(Id) ? _aVar[Id].sDescription : "";
}

QByteArray SYSVAR_GetText(SYSVAR_ID Id) {
  if (!SYSVAR_IsString(Id)) return QByteArray();
  STORE& s = _Store();
  std::lock_guard<std::mutex> Lock(s.TextMutex);
  return s.aText[Id];
}

void SYSVAR_SetText(SYSVAR_ID Id, const QByteArray& Text) {
  SYSVAR_StoreText(SYSVAR_GetEntry(Id), Text, false);
}

//
// Lookup
//

I32 SYSVAR_GetIndex(const SYSVAR* pVar) {
  // An entry is identified by its address inside _aVar, so a copied SYSVAR is not accepted,
  // whatever its Id says.
  if (pVar < &_aVar[0] || pVar >= &_aVar[SYSVAR_COUNT]) return -1;
  return (I32)(pVar - &_aVar[0]);
}

// A text that is a valid id number takes precedence over a name. Legacy names are not mapped here;
// SYSVAR_GetIdByName does that.
const SYSVAR* SYSVAR_FindByName(const char* sText) {
  if (sText == nullptr) return nullptr;
  const I32 Id = _IdFromNumber(sText);
  return SYSVAR_GetEntry(Id >= 0 ? Id : _IdFromName(sText, Qt::CaseInsensitive));
}

I32 SYSVAR_GetIdByName(const char* sText, bool CaseSensitive) {
  if (sText == nullptr) return -1;
  I32 Id = _IdFromNumber(sText);
  if (Id < 0) Id = _IdFromName(sText, CaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
  if (Id >= 0) return Id;
  const QString Current = SYSVAR_MapLegacyName(sText);
  // Runs again with the current name. The recursion ends there because no current name in _aLegacy
  // is also listed as a legacy one. The legacy match itself is exact in case, even when
  // CaseSensitive is false.
  return Current.isEmpty() ? -1 : SYSVAR_GetIdByName(Current.toLatin1().constData(), CaseSensitive);
}

QString SYSVAR_MapLegacyName(const char* sText) {
  if (sText == nullptr) return QString();
  for (const auto& Pair : _aLegacy) {
    if (strcmp(sText, Pair.sOld) == 0) return QLatin1String(Pair.sNew);
  }
  return QString();
}

bool SYSVAR_IsString(const SYSVAR* pVar) {
  return _IsTypeNamed(pVar, "string", Qt::CaseSensitive);
}

bool SYSVAR_HasChoices(const SYSVAR* pVar) {
  if (pVar == nullptr) return false;
  // Without a type name the value set decides: a non-empty set counts as choices unless it
  // mentions the range bounds SysVarMin or SysVarMax.
  if (pVar->pType == nullptr || pVar->pType->pfGetTypeName == nullptr) {
    const QLatin1String Set(pVar->sValueSet ? pVar->sValueSet : "");
    return !Set.isEmpty() && !Set.contains(QLatin1String("SysVarMin")) &&
           !Set.contains(QLatin1String("SysVarMax"));
  }
  return _IsTypeNamed(pVar, "string selection", Qt::CaseInsensitive);
}

QStringList SYSVAR_GetChoiceNames(const SYSVAR* pVar) {
  if (!_IsTypeNamed(pVar, "string selection", Qt::CaseInsensitive)) return {};
  QStringList aName;
  for (const QString& Item : _ValueSetItems(pVar))
    aName.append(Item.section(QLatin1Char('='), 0, 0));
  return aName;
}

// Unlike SYSVAR_GetChoiceNames this does not look at the type, which lets SYSVAR_GetRangeText use
// it for other variables too.
QList<I64> SYSVAR_GetChoiceValues(const SYSVAR* pVar) {
  QList<I64> aValue;
  for (const QString& Item : _ValueSetItems(pVar)) {
    const int Eq = Item.indexOf(QLatin1Char('='));
    bool Ok = false;
    const I64 n = (Eq < 0 ? Item : Item.mid(Eq + 1)).toLongLong(&Ok, 0);
    // An unreadable number still adds a 0, because skipping the item would shift the later values
    // against their names.
    aValue.append(Ok ? n : 0);
  }
  return aValue;
}

QString SYSVAR_GetRangeText(const SYSVAR* pVar) {
  I64 Min = 0, Max = 0;
  // 64-bit bounds are printed as unsigned, which the signed list below could not do for values
  // above the signed maximum.
  if (SYSVAR_Is64(pVar) && SYSVAR_ParseRange(pVar->sValueSet, &Min, &Max) == 0) {
    return QString::number((U64)Min) + QStringLiteral(" - ") + QString::number((U64)Max);
  }
  QList<I64> aValue = SYSVAR_GetChoiceValues(pVar);
  if (aValue.isEmpty()) return QString();
  // Items may stand in any order, so the extremes are found by sorting: "A=4,B=1" gives "1 - 4".
  std::sort(aValue.begin(), aValue.end());
  return QString::number(aValue.first()) + QStringLiteral(" - ") + QString::number(aValue.last());
}

//
// Values
//

I64 SYSVAR_GetDefaultValue(const SYSVAR* pVar) {
  I64 Current = 0;
  if (!SYSVAR_LoadValue(pVar, &Current)) return 0;
  const U64 Default = _aDefault[pVar->Id];
  return SYSVAR_Is64(pVar) ? (I64)Default : (I64)(U32)Default;
}

// An entry whose value can't be loaded, such as an unbound parameter, counts as default. Strings
// are compared by text, and numbers after widening the default, so a signed -1 equals its stored
// pattern.
bool SYSVAR_IsNonDefault(const SYSVAR* pVar) {
  I64 Current = 0;
  if (!SYSVAR_LoadValue(pVar, &Current)) return false;
  if (SYSVAR_IsString(pVar)) {
    return SYSVAR_GetText((SYSVAR_ID)pVar->Id) != _asDefaultText[pVar->Id];
  }
  return Current != SYSVAR_Widen(pVar, (I64)_aDefault[pVar->Id]);
}

bool SYSVAR_IsChanged(const SYSVAR* pVar) {
  const I32 Id = SYSVAR_GetIndex(pVar);
  return Id >= 0 && _Store().aChanged[Id].load();
}

I32 SYSVAR_SetValue(const SYSVAR* pVar, I64 Value, bool AlsoShadow) {
  if (pVar == nullptr || SYSVAR_IsString(pVar)) return -1;
  // The flag is set only after the store has succeeded. The range is not checked here;
  // SYSVAR_CheckValue does that separately.
  if (SYSVAR_StoreValue(pVar, Value, AlsoShadow) < 0) return -1;
  SYSVAR_MarkChanged(pVar);
  return 0;
}

I32 SYSVAR_SetValueFromText(const SYSVAR* pVar, const char* sText, bool AlsoShadow) {
  // The index test comes first so that pVar is read only once it is known to point into the table.
  if (SYSVAR_GetIndex(pVar) < 0 || pVar->pType == nullptr || pVar->pType->pfParse == nullptr ||
      sText == nullptr) {
    return -1;
  }
  SYSVAR_MarkChanged(pVar);
  return pVar->pType->pfParse(pVar, AlsoShadow ? 1 : 0, sText);
}

// Returns 0 if the value is accepted, -1 for null or a string variable, -2 if it is not among the
// choices, -3 if it is out of range and -4 if the value set can't be parsed. 64-bit variables
// accept every value.
I32 SYSVAR_CheckValue(const SYSVAR* pVar, I64 Value) {
  if (pVar == nullptr || SYSVAR_IsString(pVar)) return -1;
  if (SYSVAR_Is64(pVar)) return 0;
  if (pVar->pType == &SYSVAR_TYPE_STRSEL) {
    std::vector<SYSVAR_CHOICE> aItem;
    if (SYSVAR_ParseChoices(pVar->sValueSet, &aItem) < 0) return -4;
    for (const SYSVAR_CHOICE& Item : aItem) {
      if (Item.Value == Value) return 0;
    }
    return -2;
  }
  I64 Min = 0, Max = 0;
  if (SYSVAR_ParseRange(pVar->sValueSet, &Min, &Max) < 0) return -4;
  // The bounds are narrowed to the variable's signedness but the value is not. For an unsigned
  // range of 0 to 10, a value of -1 is therefore rejected with -3 instead of wrapping to a large
  // number.
  if (pVar->pType == &SYSVAR_TYPE_INT) return Value < (I32)Min || Value > (I32)Max ? -3 : 0;
  return Value < (I64)(U32)Min || Value > (I64)(U32)Max ? -3 : 0;
}

// Only converts and stores nothing. *pOk is written only when a conversion is tried; for null
// arguments and string variables it keeps what the caller put there.
I64 SYSVAR_TextToValue(const SYSVAR* pVar, const char* sText, bool* pOk) {
  if (pVar == nullptr || sText == nullptr) return -1;
  if (SYSVAR_IsString(pVar)) return 0;
  I64 Value = 0;
  bool Ok = false;
  if (_IsTypeNamed(pVar, "string selection", Qt::CaseInsensitive)) {
    Ok = _ChoiceTextToValue(pVar, sText, &Value);
  } else {
    Ok = _NumberTextToValue(pVar, sText, &Value);
  }
  if (pOk != nullptr) *pOk = Ok;
  return Value;
}

QString SYSVAR_GetValueText(const SYSVAR* pVar, I64 Value) {
  if (pVar == nullptr || pVar->pType == nullptr || pVar->pType->pfFormat == nullptr) return {};
  // -1 stands for "the current value", so this function can't format a literal -1;
  // SYSVAR_FormatValue can.
  if (Value != -1) return SYSVAR_FormatValue(pVar, Value);
  I64 Current = 0;
  if (!SYSVAR_LoadValue(pVar, &Current)) return QString();
  return SYSVAR_FormatValue(pVar, Current);
}

QString SYSVAR_GetValueTextById(I32 Id, I64 Value) {
  return SYSVAR_GetValueText(SYSVAR_GetEntry(Id), Value);
}

QString SYSVAR_FormatValue(const SYSVAR* pVar, I64 Value) {
  if (pVar == nullptr || pVar->pType == nullptr || pVar->pType->pfFormat == nullptr) return {};
  const I64 Copy = SYSVAR_Widen(pVar, Value);
  char acText[SYSVAR_TEXT_SIZE] = {};
  // A non-zero result from the type's formatter means it produced no usable text, and the number
  // is shown as a speed instead.
  if (pVar->pType->pfFormat(pVar, &Copy, acText, sizeof(acText)) != 0) {
    return QString::fromUtf8(CONST_FormatSpeed(Copy, true));
  }
  return QString::fromUtf8(acText);
}

// Leaves the shadow as it is. A number goes through SYSVAR_SetValue, so it reaches a bound
// location and is marked as changed, while a string is stored without the mark.
void SYSVAR_ResetToDefault(I32 Id) {
  const SYSVAR* pVar = SYSVAR_GetEntry(Id);
  if (pVar == nullptr) return;
  if (SYSVAR_IsString(pVar)) {
    SYSVAR_StoreText(pVar, _asDefaultText[Id], false);
    return;
  }
  SYSVAR_SetValue(pVar, (I64)_aDefault[Id], false);
}

QList<I32> SYSVAR_GetListedIds() {
  QList<I32> aId;
  for (I32 Id = 0; Id < SYSVAR_COUNT; Id++) {
    if (_aVar[Id].Flags & SYSVAR_LISTED) aId.append(Id);
  }
  return aId;
}

QList<I32> SYSVAR_ResetProjectVars() {
  QList<I32> aId;
  // The ids must be collected before the second loop restores anything, since afterwards the
  // values would compare as default.
  for (I32 Id = 0; Id < SYSVAR_FIRST_PREF; Id++) {
    if (SYSVAR_IsNonDefault(&_aVar[Id])) aId.append(Id);
  }
  for (I32 Id = 0; Id < SYSVAR_FIRST_PREF; Id++)
    _RestoreDefault(_aVar[Id]);
  return aId;
}

void SYSVAR_Reset() {
  STORE& s = _Store();
  if (_pfBind != nullptr) {
    // Starts out null, so a slot the bind function leaves alone ends up without a location. With
    // no bind function set, the present locations are kept.
    void* apLoc[_NUM_BOUND] = {};
    _pfBind(apLoc);
    for (I32 i = 0; i < _NUM_BOUND; i++)
      s.apBound[i].store((I32*)apLoc[i]);
  }
  for (const SYSVAR& Var : _aVar) {
    _RestoreDefault(Var);
    s.aChanged[Var.Id].store(false);
  }
}

// Only records the function; the locations are fetched at the next SYSVAR_Reset.
void SYSVAR_SetBindFunc(SYSVAR_BIND_FUNC* pfBind) {
  _pfBind = pfBind;
}

// The store holds plain pointers, so this must run before the bound storage goes away. Until the
// next successful bind, SYSVAR_LoadValue and SYSVAR_StoreValue fail for these ids.
void SYSVAR_Unbind() {
  for (std::atomic<I32*>& p : _Store().apBound)
    p.store(nullptr);
}
