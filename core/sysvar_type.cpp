// The value types of the system variables: the grammars of choice lists, ranges and typed
// numbers, and the six type records.
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/const.h"
#include "core/sysvar.h"
#include "core/sysvar_priv.h"
#include "core/util.h"

namespace {

constexpr U64 _U32_MAX = 0xFFFFFFFFull;

bool _IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

int _HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// p[1] is read only when p[0] is '0', so a text that ends at once is not read past its terminator.
bool _IsHexPrefix(const char* p) {
  return p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
}

// Digits of a base from p on, at least one, into *pValue; false when there is none or the
// number does not fit Limit. *pp moves past the digits.
bool _ReadDigits(const char** pp, U32 Base, U64 Limit, U64* pValue, bool* pOverflow) {
  const char* p = *pp;
  U64 Value = 0;
  *pOverflow = false;
  // A digit too large for the base ends the number like any other character: in base 10 the 'a' of
  // "12a" stops the loop, and so does the terminator, for which _HexDigit gives -1.
  for (int d; (d = _HexDigit(*p)) >= 0 && (U32)d < Base; p++) {
    // The test runs before the multiplication, so Value itself never wraps. With Limit 4294967295
    // and Base 10, 429496729 followed by 5 still fits, but followed by 6 it exceeds 4294967289 /
    // 10 = 429496728. Once set, the flag stays and the remaining digits are only skipped.
    if (Value > (Limit - (U64)d) / Base) *pOverflow = true;
    if (!*pOverflow) Value = Value * Base + (U64)d;
  }
  const bool Any = p != *pp;
  *pp = p;
  *pValue = Value;
  // The result tells only whether a digit was read. Overflow is reported through pOverflow alone,
  // so a caller has to test both.
  return Any;
}

// number: "0x" hex digits | '-' blanks digits | blanks digits (the value-set grammar);
// false when it has no digits or does not fit 64 bits.
bool _ReadSetNumber(const char** pp, I64* pValue, bool* pNegative) {
  const char* p = *pp;
  *pNegative = false;
  U64 Value = 0;
  bool Overflow = false;
  bool Ok;
  // The prefix is tested before the sign, so a hex number cannot be negative: "-0x10" reads as the
  // digit 0 and stops at the 'x'.
  if (_IsHexPrefix(p)) {
    p += 2;
    Ok = _ReadDigits(&p, 16, ~0ull, &Value, &Overflow);
  } else {
    if (*p == '-') {
      *pNegative = true;
      p++;
    }
    while (_IsBlank(*p))
      p++;
    Ok = _ReadDigits(&p, 10, ~0ull, &Value, &Overflow);
  }
  *pp = p;
  *pValue = *pNegative ? (I64)(0 - Value) : (I64)Value;
  return Ok && !Overflow;
}

// A keyword compared ignoring case; *pp moves past it.
bool _ReadKeyword(const char** pp, const char* sWord) {
  const size_t n = strlen(sWord);
  // On a mismatch *pp stays where it was.
  if (qstrnicmp(*pp, sWord, (uint)n) != 0) return false;
  *pp += n;
  return true;
}

void _CopyText(char* pBuf, U32 Size, const char* sText) {
  // A missing or zero-sized buffer is skipped without an error, so the formats that do not check
  // pBuf themselves can be called just to validate a value.
  if (pBuf != nullptr && Size > 0) UTIL_StrCopy(pBuf, sText, Size);
}

//
// Format operations
//

I32 _FormatStrSel(const SYSVAR* pVar, const I64* pValue, char* pBuf, U32 Size) {
  // Looks the value up in the choice list, which is parsed anew on each call. Results: -1 without
  // a value, -4 for a malformed list, -2 when no choice has the value.
  if (pValue == nullptr) return -1;
  std::vector<SYSVAR_CHOICE> aItem;
  if (SYSVAR_ParseChoices(pVar->sValueSet, &aItem) < 0) return -4;
  for (const SYSVAR_CHOICE& Item : aItem) {
    // Only the low 32 bits count, so a stored -1 matches a choice of 0xFFFFFFFF. When two choices
    // share a value, the first in the list gives the name.
    if ((U32)Item.Value == (U32)*pValue) {
      _CopyText(pBuf, Size, Item.Name.constData());
      return 0;
    }
  }
  return -2;
}

// The range check of the uint and int formats; 0, -3 or -4.
I32 _CheckFormatRange(const SYSVAR* pVar, I64 Value, bool Signed) {
  I64 Min = 0, Max = 0;
  if (SYSVAR_ParseRange(pVar->sValueSet, &Min, &Max) < 0) return -4;
  // The bounds are cut to 32 bits and read with the sign of the type: a minimum of 0x80000000 is
  // -2147483648 here, but 2147483648 in the unsigned comparison below.
  if (Signed) return (I32)Value < (I32)Min || (I32)Value > (I32)Max ? -3 : 0;
  return (U32)Value < (U32)Min || (U32)Value > (U32)Max ? -3 : 0;
}

I32 _FormatUInt(const SYSVAR* pVar, const I64* pValue, char* pBuf, U32 Size) {
  if (pValue == nullptr) return -1;
  const I32 Result = _CheckFormatRange(pVar, *pValue, false);
  if (Result < 0) return Result;
  char acText[16];
  snprintf(acText, sizeof(acText), "%u", (U32)*pValue);
  _CopyText(pBuf, Size, acText);
  return 0;
}

I32 _FormatInt(const SYSVAR* pVar, const I64* pValue, char* pBuf, U32 Size) {
  if (pValue == nullptr) return -1;
  const I32 Result = _CheckFormatRange(pVar, *pValue, true);
  if (Result < 0) return Result;
  char acText[16];
  snprintf(acText, sizeof(acText), "%d", (I32)*pValue);
  _CopyText(pBuf, Size, acText);
  return 0;
}

I32 _FormatSpeed(const SYSVAR*, const I64* pValue, char* pBuf, U32 Size) {
  if (pValue == nullptr || pBuf == nullptr) return -1;
  // The value set is not consulted. The cast drops the upper half without sign extension, so -1 is
  // formatted as 4294967295.
  _CopyText(pBuf, Size, CONST_FormatSpeed((I64)(U32)*pValue, true));
  return 0;
}

I32 _FormatString(const SYSVAR* pVar, const I64*, char* pBuf, U32 Size) {
  // The text is fetched by the variable's Id; the value pointer is ignored and may be null.
  const QByteArray Text = SYSVAR_GetText((SYSVAR_ID)pVar->Id);
  if (pBuf == nullptr || Size == 0) return 0;
  // Size is at least 1 here, and one byte of it is kept for the terminator. The temporary array
  // lives until the end of the statement, which covers the copy.
  _CopyText(pBuf, Size, SYSVAR_CutUtf8(Text, (int)Size - 1).constData());
  return 0;
}

I32 _FormatU64(const SYSVAR*, const I64* pValue, char* pBuf, U32 Size) {
  if (pValue == nullptr || pBuf == nullptr) return -1;
  // The largest value, 18446744073709551615, takes 20 digits and the terminator.
  char acText[24];
  snprintf(acText, sizeof(acText), "%llu", (unsigned long long)*pValue);
  _CopyText(pBuf, Size, acText);
  return 0;
}

//
// Parse operations
//

I32 _Store(const SYSVAR* pVar, I64 Value, I32 AlsoShadow) {
  return SYSVAR_StoreValue(pVar, Value, AlsoShadow > 0);
}

I32 _ParseStrSel(const SYSVAR* pVar, I32 AlsoShadow, const char* sText) {
  if (sText == nullptr) return -1;
  QByteArray Text(sText);
  // Each quote is removed on its own, so a text with only one of them is accepted too.
  if (Text.startsWith('"')) Text.remove(0, 1);
  if (Text.endsWith('"')) Text.chop(1);
  std::vector<SYSVAR_CHOICE> aItem;
  if (SYSVAR_ParseChoices(pVar->sValueSet, &aItem) < 0) return -1;
  // Names are tried before numbers, so a choice whose name looks like a number is found by its
  // name. The comparison is exact, including case.
  for (const SYSVAR_CHOICE& Item : aItem) {
    if (Item.Name == Text) return _Store(pVar, Item.Value, AlsoShadow);
  }
  bool Ok = false;
  const I64 Value = SYSVAR_TextToValue(pVar, Text.constData(), &Ok);
  if (!Ok) return -1;
  return SYSVAR_SetValue(pVar, Value, AlsoShadow != 0);
}

// The uint and int rules: the range, the sign, the number, the bounds.
I32 _ParseRanged(const SYSVAR* pVar, I32 AlsoShadow, const char* sText, bool Signed) {
  // The mark is set before any check, so a rejected text leaves the variable marked as well.
  SYSVAR_MarkChanged(pVar);
  I64 Min = 0, Max = 0;
  if (SYSVAR_ParseRange(pVar->sValueSet, &Min, &Max) < 0) return -4;
  if (sText == nullptr) return -1;
  // This catches a minus only as the very first character. In " -5" the number parser skips the
  // blank, finds no digit and returns -4 instead of -2.
  if (!Signed && sText[0] == '-') return -2;
  I64 Value = 0;
  const I32 Result = SYSVAR_ParseUserNumber(sText, Signed, &Value);
  if (Result < 0) return Result;
  // The parsed value is compared in 64 bits and not cut first: with a signed maximum of
  // 2147483647, the text "3000000000" is rejected rather than wrapped to a negative number.
  if (Signed ? (Value < (I32)Min || Value > (I32)Max)
             : (Value < 0 || (U64)Value < (U32)Min || (U64)Value > (U32)Max)) {
    return -3;
  }
  return _Store(pVar, Value, AlsoShadow);
}

I32 _ParseUInt(const SYSVAR* pVar, I32 AlsoShadow, const char* sText) {
  return _ParseRanged(pVar, AlsoShadow, sText, false);
}

I32 _ParseInt(const SYSVAR* pVar, I32 AlsoShadow, const char* sText) {
  return _ParseRanged(pVar, AlsoShadow, sText, true);
}

// A speed text, then the uint rules on its decimal number. A speed beyond 32 bits is out of
// range rather than wrapped into it.
I32 _ParseSpeed(const SYSVAR* pVar, I32 AlsoShadow, const char* sText) {
  const I64 Speed = CONST_ParseSpeed(sText);
  SYSVAR_MarkChanged(pVar);
  if (Speed > (I64)_U32_MAX) return -3;
  char acText[16];
  snprintf(acText, sizeof(acText), "%u", (U32)Speed);
  return _ParseUInt(pVar, AlsoShadow, acText);
}

I32 _ParseString(const SYSVAR* pVar, I32 AlsoShadow, const char* sText) {
  if (!SYSVAR_IsString(pVar) || sText == nullptr) return -1;
  // The limit counts bytes without the terminator. A longer text is refused, not cut.
  if (strlen(sText) > (size_t)SYSVAR_TEXT_SIZE) return -1;
  SYSVAR_StoreText(pVar, QByteArray(sText), AlsoShadow > 0);
  return 0;
}

I32 _ParseU64(const SYSVAR* pVar, I32 AlsoShadow, const char* sText) {
  if (sText == nullptr) return -1;
  bool Ok = false;
  // Base 0 lets the prefix choose the base as in C: "0x10" is 16, "010" is 8 and "10" is 10. The
  // value set is not consulted for this type.
  const U64 Value = QByteArray(sText).toULongLong(&Ok, 0);
  if (!Ok) return -1;
  // The plain store comes first, so when it fails the variable is neither marked changed nor
  // written to the shadow.
  if (SYSVAR_StoreValue(pVar, (I64)Value, false) < 0) return -1;
  SYSVAR_MarkChanged(pVar);
  if (AlsoShadow > 0) SYSVAR_StoreValue(pVar, (I64)Value, true);
  return 0;
}

// Fills the third slot of all six type records.
I32 _Reserved() {
  return 0;
}

const char* _NameStrSel() {
  return "string selection";
}
const char* _NameUInt() {
  return "unsigned int";
}
const char* _NameInt() {
  return "signed int";
}
const char* _NameString() {
  return "string";
}
const char* _NameU64() {
  return "unsigned long long";
}

} // namespace

const SYSVAR_TYPE SYSVAR_TYPE_STRSEL = {_FormatStrSel, _ParseStrSel, _Reserved, _NameStrSel};
const SYSVAR_TYPE SYSVAR_TYPE_UINT = {_FormatUInt, _ParseUInt, _Reserved, _NameUInt};
const SYSVAR_TYPE SYSVAR_TYPE_INT = {_FormatInt, _ParseInt, _Reserved, _NameInt};
// A speed is an unsigned int with its own text form: it shares the type name, and its parser ends
// in the uint rules.
const SYSVAR_TYPE SYSVAR_TYPE_SPEED = {_FormatSpeed, _ParseSpeed, _Reserved, _NameUInt};
const SYSVAR_TYPE SYSVAR_TYPE_STRING = {_FormatString, _ParseString, _Reserved, _NameString};
const SYSVAR_TYPE SYSVAR_TYPE_U64 = {_FormatU64, _ParseU64, _Reserved, _NameU64};

// list: item {',' item}; item: name ['=' number]
I32 SYSVAR_ParseChoices(const char* sList, std::vector<SYSVAR_CHOICE>* paItem) {
  // Cleared before the first check. After an error the list holds the items in front of the bad
  // one, so callers must go by the result.
  paItem->clear();
  if (sList == nullptr) return -4;
  const char* p = sList;
  I64 Next = 0;
  // Items without a number count on from the one before: "Off,On=5,Auto" gives 0, 5 and 6. A
  // trailing comma adds one more item with an empty name.
  for (;;) {
    const char* pName = p;
    while (*p != '\0' && *p != ',' && *p != '=')
      p++;
    SYSVAR_CHOICE Item{QByteArray(pName, (int)qMin<ptrdiff_t>(p - pName, SYSVAR_CHOICE_NAME_MAX)),
                       Next};
    if (*p == '=') {
      p++;
      I64 Value = 0;
      bool Negative = false;
      if (*p == ',' || *p == '\0' || !_ReadSetNumber(&p, &Value, &Negative)) return -4;
      if (*p != ',' && *p != '\0') return -4;
      // A number with a minus sign is accepted but not taken. The item keeps its running number,
      // so "A=3,B=-1" gives B the value 4.
      if (!Negative) Item.Value = Value;
    }
    paItem->push_back(Item);
    Next = Item.Value + 1;
    if (*p == '\0') return 0;
    p++; // ','
  }
}

// range: "SysVarMin=" number ",SysVarMax=" number
I32 SYSVAR_ParseRange(const char* sRange, I64* pMin, I64* pMax) {
  if (sRange == nullptr) return -4;
  const char* p = sRange;
  bool Negative = false;
  // The keywords must follow each other in this order and without blanks in front. The sign is
  // already applied to the number, so Negative is not needed again.
  if (!_ReadKeyword(&p, "SysVarMin=") || !_ReadSetNumber(&p, pMin, &Negative)) return -4;
  if (!_ReadKeyword(&p, ",SysVarMax=") || !_ReadSetNumber(&p, pMax, &Negative)) return -4;
  return 0;
}

// Results: -4 for null or no digits, -3 beyond 32 bits, -2 for a minus that is not allowed.
// *pValue is written only on success, and text behind the digits is not looked at.
I32 SYSVAR_ParseUserNumber(const char* sText, bool AllowMinus, I64* pValue) {
  if (sText == nullptr) return -4;
  const char* p = sText;
  U64 Value = 0;
  bool Overflow = false;
  if (_IsHexPrefix(p)) {
    p += 2;
    if (!_ReadDigits(&p, 16, _U32_MAX, &Value, &Overflow)) return -4;
    if (Overflow) return -3;
    *pValue = (I64)Value;
    return 0;
  }
  bool Negative = false;
  if (*p == '-') {
    if (!AllowMinus) return -2;
    Negative = true;
    p++;
  }
  while (_IsBlank(*p))
    p++;
  if (!_ReadDigits(&p, 10, _U32_MAX, &Value, &Overflow)) return -4;
  // The magnitude is at most 4294967295 from here on, so negating it as an I64 cannot overflow.
  if (Overflow) return -3;
  *pValue = Negative ? -(I64)Value : (I64)Value;
  return 0;
}
