// The script constants, their lookups and the interface-speed texts.
#include "core/const.h"
#include "core/const_priv.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include <QString>

#include "core/log.h"
#include "core/strconv.h"
#include "core/util.h"

namespace {

// clang-format off
#define CONST_ROW(Name, Value, Display) {Value, #Name, Display},
// The boolean words are string literals already, since text such as "0x1" is no identifier, so
// this row does not stringize the name as CONST_ROW does.
#define CONST_WORD_ROW(Name, Value, Display) {Value, Name, Display},
// Keeps one process-wide, append-only list of script constants and answers lookups from it and
// from small fixed tables. The public list operations reach the list through _Locked, which takes
// the lock and fills an empty list from this table first. A text lookup runs from CONST_FindIndex
// through the list to the legacy pairs, and the value and display-text functions build on the
// index it finds. The value-name, data-breakpoint error and speed functions use neither the list
// nor its lock.
const SCRIPT_CONSTANT _aPredefined[] = {CONST_GROUP_LIST(CONST_ROW, CONST_WORD_ROW)};
#undef CONST_WORD_ROW
#undef CONST_ROW
// clang-format on
static_assert(sizeof(_aPredefined) / sizeof(_aPredefined[0]) == CONST_NUM_PREDEFINED,
              "141 predefined constants");

struct NAME_PAIR {
  const char* sOld;     // legacy name
  const char* sCurrent; // current name
};
#define CONST_PAIR(Old, Current) {Old, Current},
const NAME_PAIR _aLegacy[] = {CONST_LEGACY_LIST(CONST_PAIR)};
#undef CONST_PAIR
static_assert(sizeof(_aLegacy) / sizeof(_aLegacy[0]) == CONST_NUM_LEGACY, "11 legacy pairs");

const char* const _sAutoSpeed = "Automatic"; // the speed word with an alias
const char* const _sAutoSpeedAlias = "Auto"; // its alias

// A value and its name, for the value-to-name functions.
struct VALUE_NAME {
  I32 Value;         // enumeration value
  const char* sName; // its name
};
#define CONST_VALUE_NAME(Name, Value, Display) {Value, #Name},
const VALUE_NAME _aAccessTypeNames[] = {CONST_ACCESS_TYPE_LIST(CONST_VALUE_NAME)};
const VALUE_NAME _aAccessWidthNames[] = {CONST_ACCESS_WIDTH_LIST(CONST_VALUE_NAME)};
const VALUE_NAME _aBPStateNames[] = {CONST_BP_STATE_LIST(CONST_VALUE_NAME)};
const VALUE_NAME _aTIFNames[] = {CONST_TARGET_IF_LIST(CONST_VALUE_NAME)};
const VALUE_NAME _aHostIFNames[] = {CONST_HOST_IF_LIST(CONST_VALUE_NAME)};
const VALUE_NAME _aDisplayFormatNames[] = {CONST_DISPLAY_FORMAT_LIST(CONST_VALUE_NAME)};
#undef CONST_VALUE_NAME
// The breakpoint type names are spelled in capitals throughout (the constant keeps its
// historical "BP_TYPE_Pending").
const VALUE_NAME _aBPTypeNames[] = {
    {BP_TYPE_ANY, "BP_TYPE_ANY"},    {BP_TYPE_HARD, "BP_TYPE_HARD"},
    {BP_TYPE_SOFT, "BP_TYPE_SOFT"},  {BP_TYPE_FLASH, "BP_TYPE_FLASH"},
    {BP_TYPE_RAM, "BP_TYPE_RAM"},    {BP_TYPE_Pending, "BP_TYPE_PENDING"},
    {BP_TYPE_MIXED, "BP_TYPE_MIXED"}};

// Data-breakpoint error texts: the bit beside bit 31 that names the resource, in test order.
struct WP_ERROR {
  U32 Bit;           // bit number
  const char* sText; // its text
};
// The order matters when several bits are set, because the first match wins; bit 7 is deliberately
// tested before bit 6.
const WP_ERROR _aWPErrors[] = {
    {0, "no more events"},
    {1, "no more address comparison units"},
    {2, "no more data comparison units"},
    {5, "address mask invalid or not supported by target device"},
    {7, "access mask invalid or not supported by target device"},
    {6, "value mask invalid or not supported by target device"},
};
const U32 _WP_ERROR_FLAG = 0x80000000u;

// The list: a growable array of pointers to records. Predefined records are the table's;
// defined ones are owned by the list and live until the program ends.
struct CONST_LIST {
  std::mutex Lock;                           // guards the members below
  const SCRIPT_CONSTANT** papList = nullptr; // the records in list order
  I32 Count = 0;                             // records in use
  I32 Capacity = 0;                          // room for pointers
  I32 GrowthLimit = 0;                       // test hook: no growth beyond; 0 none
  CONST_DECLARE_FUNC* pfDeclare = nullptr;   // declares in the loaded script
};

// The function-local static is built on first use, so the list is ready even for a caller that
// runs during static initialisation.
CONST_LIST& _List() {
  static CONST_LIST List;
  return List;
}

// Room for one more pointer; false when the list cannot grow. Lock held.
bool _Reserve(CONST_LIST& List) {
  if (List.Count < List.Capacity) return true;
  const I32 NewCapacity = List.Capacity == 0 ? CONST_INITIAL_CAPACITY : 2 * List.Capacity;
  if (NewCapacity <= List.Capacity) return false;
  if (List.GrowthLimit > 0 && NewCapacity > List.GrowthLimit) return false;
  auto** papNew = new (std::nothrow) const SCRIPT_CONSTANT*[NewCapacity];
  if (papNew == nullptr) return false;
  // Only the pointers are copied; the records stay where they are, so pointers handed out by
  // CONST_GetAt survive growth.
  if (List.Count > 0) memcpy(papNew, List.papList, sizeof(*papNew) * (size_t)List.Count);
  delete[] List.papList;
  List.papList = papNew;
  List.Capacity = NewCapacity;
  return true;
}

// Lock held.
void _InitLocked(CONST_LIST& List) {
  if (List.Count != 0) return;
  for (const SCRIPT_CONSTANT& Const : _aPredefined) {
    if (!_Reserve(List)) return;
    List.papList[List.Count++] = &Const;
  }
}

// The list, filled, with its lock held by the caller's guard.
CONST_LIST& _Locked(std::unique_lock<std::mutex>& Guard) {
  // The lock is moved into the caller's guard, so the returned reference may be used only while
  // that guard holds it. The mutex is not recursive: calling another list function with the guard
  // still locked would deadlock.
  CONST_LIST& List = _List();
  Guard = std::unique_lock<std::mutex>(List.Lock);
  _InitLocked(List);
  return List;
}

// Folds ASCII letters only and compares other bytes exactly. Null equals nothing, not even null,
// so a constant defined without a name or text is never matched through the missing one.
bool _EqualNoCase(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return false;
  for (; *a != 0 && *b != 0; a++, b++) {
    char ca = *a, cb = *b;
    if (ca >= 'a' && ca <= 'z') ca = (char)(ca - 'a' + 'A');
    if (cb >= 'a' && cb <= 'z') cb = (char)(cb - 'a' + 'A');
    if (ca != cb) return false;
  }
  // The loop stops at the first terminator, so this is true only when both texts end together;
  // "ON" and "ONE" differ here.
  return *a == *b;
}

// A copy of a text that the list owns; null for null, also when memory runs out (*pOk clear).
char* _CopyText(const char* s, bool* pOk) {
  if (s == nullptr) return nullptr;
  const size_t Len = strlen(s);
  char* pCopy = new (std::nothrow) char[Len + 1];
  if (pCopy == nullptr) {
    *pOk = false;
    return nullptr;
  }
  memcpy(pCopy, s, Len + 1);
  return pCopy;
}

// The text with one leading and one trailing double quote removed.
std::string _Unquoted(const char* s) {
  std::string Text(s);
  // The two quotes are removed independently, so a text with just one of them loses it too. A lone
  // quote character becomes the empty text, which the second check then leaves alone.
  if (!Text.empty() && Text.front() == '"') Text.erase(0, 1);
  if (!Text.empty() && Text.back() == '"') Text.pop_back();
  return Text;
}

// Index of the first record whose display text or name equals the text. Lock held.
I32 _FindInList(const CONST_LIST& List, const char* sText) {
  for (I32 i = 0; i < List.Count; i++) {
    const SCRIPT_CONSTANT* p = List.papList[i];
    // Both texts of a record are tested before the next record, so an earlier display text beats a
    // later name. "DISABLED" finds BP_STATE_DISABLED (value 2) through its display text, ahead of
    // the boolean word with value 0.
    if (_EqualNoCase(p->sText, sText) || _EqualNoCase(p->sName, sText)) return i;
  }
  return -1;
}

template <size_t N> const char* _NameOf(const VALUE_NAME (&aNames)[N], I32 Value) {
  for (const VALUE_NAME& e : aNames) {
    if (e.Value == Value) return e.sName;
  }
  return "";
}

// The text as a C integer; false when it is none.
bool _ParseCInteger(const char* s, I64* pValue) {
  if (*s == 0 || *s == ' ' || *s == '\t') return false;
  char* pEnd = nullptr;
  // The strto functions set errno on overflow but do not reset it on success, so an old error
  // would otherwise reject a good number.
  errno = 0;
  if (*s == '-') {
    const long long v = strtoll(s, &pEnd, 0);
    if (errno != 0 || *pEnd != 0) return false;
    *pValue = v;
    return true;
  }
  // Parsed unsigned so that full 64-bit patterns are accepted: "0xFFFFFFFFFFFFFFFF" becomes -1.
  // Base 0 takes the radix from the prefix, so "010" is 8.
  const unsigned long long v = strtoull(*s == '+' ? s + 1 : s, &pEnd, 0);
  // strtoull accepts a minus sign itself, so a text such as "+-5" has to be refused here.
  if (errno != 0 || *pEnd != 0 || s[*s == '+' ? 1 : 0] == '-') return false;
  *pValue = (I64)v;
  return true;
}

thread_local char _acSpeedText[2048];

} // namespace

void CONST_Init() {
  std::unique_lock<std::mutex> Guard;
  _Locked(Guard);
}

void CONST_SetDeclareFunc(CONST_DECLARE_FUNC* pfDeclare) {
  std::unique_lock<std::mutex> Guard;
  _Locked(Guard).pfDeclare = pfDeclare;
}

I32 CONST_Define(const char* sName, const char* sDisplayText, I64 Value) {
  std::unique_lock<std::mutex> Guard;
  CONST_LIST& List = _Locked(Guard);
  // Room is secured before the record is built, so the append further down cannot fail and a
  // failure leaves the count unchanged.
  bool Ok = _Reserve(List);
  SCRIPT_CONSTANT* pConst =
      Ok ? new (std::nothrow) SCRIPT_CONSTANT{Value, nullptr, nullptr} : nullptr;
  if (pConst != nullptr) {
    pConst->sName = _CopyText(sName, &Ok);
    pConst->sText = _CopyText(sDisplayText, &Ok);
  }
  if (pConst == nullptr || !Ok) {
    if (pConst != nullptr) {
      delete[] pConst->sName;
      delete[] pConst->sText;
      delete pConst;
    }
    // Released before logging, so that no outside code runs under the lock.
    Guard.unlock();
    LOG_Error(QStringLiteral("CONST_Define: no memory for the constant %1")
                  .arg(QString::fromUtf8(sName ? sName : "")));
    return -1;
  }
  const I32 Index = List.Count;
  List.papList[List.Count++] = pConst;
  // Read while the lock is held and called after it is released, which lets the installed function
  // use the list functions itself. It is given the list's own copy of the name, which stays valid,
  // not the caller's pointer.
  CONST_DECLARE_FUNC* pfDeclare = List.pfDeclare;
  Guard.unlock();
  if (sName != nullptr && pfDeclare != nullptr) pfDeclare(pConst->sName, Value);
  return Index;
}

I32 CONST_GetCount() {
  std::unique_lock<std::mutex> Guard;
  return _Locked(Guard).Count;
}

const SCRIPT_CONSTANT* CONST_GetAt(I32 Index) {
  std::unique_lock<std::mutex> Guard;
  const CONST_LIST& List = _Locked(Guard);
  // Refusing negative indexes lets CONST_Find pass on the -1 of a failed search and get null.
  return Index >= 0 && Index < List.Count ? List.papList[Index] : nullptr;
}

I32 CONST_FindIndex(const char* sText) {
  if (sText == nullptr) return -1;
  const std::string Unquoted = _Unquoted(sText);
  {
    // The inner block drops the lock before the legacy step, whose recursive call takes it again.
    std::unique_lock<std::mutex> Guard;
    const I32 Index = _FindInList(_Locked(Guard), Unquoted.c_str());
    if (Index >= 0) return Index;
  }
  for (const NAME_PAIR& Pair : _aLegacy) {
    // "AW_AUTO" is not in the predefined list, so the search restarts with "AW_ANY" and gives
    // index 16. The recursion ends after one step because no current name in the table is also an
    // old name. A pair whose current name is not in the list still gives -1.
    if (_EqualNoCase(Pair.sOld, sText)) return CONST_FindIndex(Pair.sCurrent);
  }
  return -1;
}

const SCRIPT_CONSTANT* CONST_Find(const char* sText) {
  return CONST_GetAt(CONST_FindIndex(sText));
}

I64 CONST_GetValue(const char* sText) {
  if (sText == nullptr) return -1;
  const SCRIPT_CONSTANT* pConst = CONST_Find(sText);
  // Constants go before numbers. A result of -1 is ambiguous: it can also be a real value, as with
  // DISABLE_SAVE_ANY or the text "-1".
  if (pConst != nullptr) return pConst->Value;
  I64 Value = -1;
  return _ParseCInteger(sText, &Value) ? Value : -1;
}

const char* CONST_GetDisplayText(const char* sText) {
  const SCRIPT_CONSTANT* pConst = CONST_Find(sText);
  return pConst != nullptr && pConst->sText != nullptr ? pConst->sText : "";
}

const char* CONST_GetAliasName(const char* sName) {
  if (sName == nullptr) return nullptr;
  for (const NAME_PAIR& Pair : _aLegacy) {
    // Works in both directions: an old name gives the current one and a current name gives the old
    // one.
    if (strcmp(Pair.sOld, sName) == 0) return Pair.sCurrent;
    if (strcmp(Pair.sCurrent, sName) == 0) return Pair.sOld;
  }
  return nullptr;
}

const char* CONST_GetAutoSpeedAlias() {
  return _sAutoSpeedAlias;
}

const char* CONST_GetAccessTypeName(I32 Value) {
  return _NameOf(_aAccessTypeNames, Value);
}

const char* CONST_GetAccessWidthName(I32 Value) {
  return _NameOf(_aAccessWidthNames, Value);
}

const char* CONST_GetBPStateName(I32 Value) {
  return _NameOf(_aBPStateNames, Value);
}

const char* CONST_GetBPTypeName(I32 Value) {
  return _NameOf(_aBPTypeNames, Value);
}

const char* CONST_GetTIFName(I32 Value) {
  return _NameOf(_aTIFNames, Value);
}

const char* CONST_GetHostIFName(I32 Value) {
  return _NameOf(_aHostIFNames, Value);
}

const char* CONST_GetDisplayFormatName(I32 Value) {
  return _NameOf(_aDisplayFormatNames, Value);
}

const char* CONST_GetWPErrorText(I32 Code) {
  const U32 u = (U32)Code;
  // Bit 31 alone means an error without a named resource. 0x80000002 goes on to the table and
  // gives the text of bit 1, while a code with bit 31 clear gives the empty text.
  if (u == _WP_ERROR_FLAG) return "unknown error";
  if (!(u & _WP_ERROR_FLAG)) return "";
  for (const WP_ERROR& e : _aWPErrors) {
    if (u & (1u << e.Bit)) return e.sText;
  }
  return "";
}

const char* CONST_FormatSpeed(I64 Speed, bool WithUnit) {
  QByteArray Text;
  // The special values are tested before the number, so 65535 is shown as "Adaptive" and never as
  // a frequency.
  if (Speed == CONST_SPEED_AUTO) {
    Text = _sAutoSpeed;
  } else if (Speed == CONST_SPEED_ADAPTIVE) {
    Text = "Adaptive";
  } else if (Speed < 0) {
    Text = "0";
  } else if (WithUnit) {
    Text = StrConv::FreqToStr((U64)Speed).toUtf8();
  } else {
    Text = QByteArray::number(Speed);
  }
  UTIL_StrCopy(_acSpeedText, Text.constData(), sizeof(_acSpeedText));
  return _acSpeedText;
}

I64 CONST_ParseSpeed(const char* sText) {
  if (sText == nullptr) return -1;
  const QString Text = QString::fromUtf8(sText).trimmed();
  // The words are tried before the number, so the texts that CONST_FormatSpeed gives for 0 and
  // 0xFFFF are read back as the same values.
  if (Text.compare(QLatin1String(_sAutoSpeed), Qt::CaseInsensitive) == 0 ||
      Text.compare(QLatin1String(_sAutoSpeedAlias), Qt::CaseInsensitive) == 0) {
    return CONST_SPEED_AUTO;
  }
  if (Text.compare(QLatin1String("max"), Qt::CaseInsensitive) == 0) return CONST_SPEED_MAX;
  if (Text.compare(QLatin1String("Adaptive"), Qt::CaseInsensitive) == 0) {
    return CONST_SPEED_ADAPTIVE;
  }
  bool Ok = false;
  const double Value = StrConv::StrToDouble(Text, StrConv::UNIT_TABLE_FREQ, &Ok);
  // The limit lies just below 2^63 (about 9.223e18), which keeps the cast to I64 in range. The
  // cast drops any fraction.
  if (!Ok || Value < 0 || Value > 9.2e18) return -1;
  return (I64)Value;
}

I32 CONST_SpeedKHzToHz(U64 KHz, I32 DefaultHz) {
  // Compared as U64 before multiplying, so a huge input cannot wrap into range. 2147483 kHz gives
  // 2147483000, which fits in I32, while 2147484 kHz would exceed 2147483647.
  if (KHz <= (U64)CONST_SPEED_MAX_KHZ) return (I32)(KHz * 1000u);
  LOG_Warning(
      QStringLiteral("Interface speed of %1 kHz is out of range; the default is used").arg(KHz));
  return DefaultHz;
}

I32 CONST_GetCapacity() {
  std::unique_lock<std::mutex> Guard;
  return _Locked(Guard).Capacity;
}

void CONST_SetGrowthLimit(I32 MaxCapacity) {
  std::unique_lock<std::mutex> Guard;
  // The list is filled before the limit is stored, so a first call still loads the predefined
  // constants without one. Capacity already reached is kept; only later growth is refused.
  _Locked(Guard).GrowthLimit = MaxCapacity;
}
