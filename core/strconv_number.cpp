// StrConv number helpers: block separators, unit suffixes, decimal, hexadecimal, base-2 and
// scaled texts, the texts and bytes of C base-type values, and the parsing of number texts.
#include "core/strconv.h"

#include <QLocale>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/coreif.h"
#include "core/cursor.h"
#include "core/log.h"
#include "core/print.h"
#include "core/sysvar.h"
#include "core/util.h"

namespace StrConv {

namespace {

constexpr char16_t HALF_SPACE = 0x2008; // punctuation space, the separator by default

// Separator character of each preference value (0 None .. 6 Tick); 0 means none.
constexpr char16_t _aSeparatorChars[] = {0, HALF_SPACE, ' ', ',', ':', '_', '\''};
constexpr I32 NUM_SEPARATOR_CHOICES = sizeof(_aSeparatorChars) / sizeof(_aSeparatorChars[0]);
static_assert(NUM_SEPARATOR_CHOICES == 7, "one character per preference value 0..6");

// Block separators. Written by the preference handler on the GUI thread, read by any thread.
std::atomic<char16_t> _DecSeparator{HALF_SPACE};
std::atomic<char16_t> _HexSeparator{HALF_SPACE};
std::atomic<char16_t> _BinSeparator{HALF_SPACE};

// One entry of the unit tables; the entries of a table are in its search order.
struct UNIT_ENTRY {
  I32 Table;           // UNIT_TABLE_*
  const char* sSuffix; // compared case-insensitively
  U64 Scale;           // factor of the suffix
};

constexpr U64 E3 = 1000ull;
constexpr U64 E6 = E3 * E3;
constexpr U64 E9 = E6 * E3;
constexpr U64 E12 = E9 * E3;
constexpr U64 E15 = E12 * E3;
constexpr U64 E18 = E15 * E3;

// clang-format off
const UNIT_ENTRY _aUnits[] = {
    {UNIT_TABLE_METRIC, "k", E3},
    {UNIT_TABLE_METRIC, "M", E6},
    {UNIT_TABLE_METRIC, "G", E9},
    {UNIT_TABLE_METRIC, "T", E12},
    {UNIT_TABLE_METRIC, "P", E15},
    {UNIT_TABLE_TIME,   "ns", 1},
    {UNIT_TABLE_TIME,   "us", E3},
    {UNIT_TABLE_TIME,   "ms", E6},
    {UNIT_TABLE_TIME,   "s", E9},
    {UNIT_TABLE_TIME,   "min", 60 * E9},
    {UNIT_TABLE_TIME,   "m", 60 * E9},
    {UNIT_TABLE_TIME,   "kSec", E12},
    {UNIT_TABLE_TIME,   "MSec", E15},
    {UNIT_TABLE_TIME,   "TSec", E18},
    {UNIT_TABLE_TIME,   "h", 3600 * E9},
    {UNIT_TABLE_FREQ,   "kHz", E3},
    {UNIT_TABLE_FREQ,   "MHz", E6},
    {UNIT_TABLE_FREQ,   "GHz", E9},
    {UNIT_TABLE_FREQ,   "Hz", 1},
    {UNIT_TABLE_SIZE,   "byte", 1},
    {UNIT_TABLE_SIZE,   "bytes", 1},
    {UNIT_TABLE_SIZE,   "kB", E3},
    {UNIT_TABLE_SIZE,   "MB", E6},
    {UNIT_TABLE_SIZE,   "GB", E9},
    {UNIT_TABLE_SIZE,   "TB", E12},
    {UNIT_TABLE_SIZE,   "PB", E15},
};
// clang-format on

// Suffix of a scale that its table lacks, indexed by UNIT_TABLE_*.
const char* const _asDefaultSuffix[] = {nullptr, "", "s", "Hz", "byte"};
constexpr I32 NUM_UNIT_TABLES = sizeof(_asDefaultSuffix) / sizeof(_asDefaultSuffix[0]);
static_assert(UNIT_TABLE_SIZE == NUM_UNIT_TABLES - 1, "one default suffix per unit table");

// Scales that ScaledValueToStr picks from, largest first.
constexpr U64 _aDisplayScales[] = {E15, E12, E9, E6, E3};

constexpr I32 MAX_BIN_DIGITS = 64;    // a U64 has no more base-2 digits
constexpr I32 MAX_DECIMALS = 30;      // more decimals only show rounding noise
constexpr I32 DOUBLE_TEXT_SIZE = 128; // printed double or bit layout, terminator included

// Printed forms of DoubleToStr and FloatToStr, one buffer per thread.
thread_local char _acDoubleText[DOUBLE_TEXT_SIZE];

char16_t _SeparatorOfPref(I32 PrefValue) {
  if (PrefValue < 0 || PrefValue >= NUM_SEPARATOR_CHOICES) {
    return HALF_SPACE;
  }
  return _aSeparatorChars[PrefValue];
}

bool _EndsWithLetter(const QString& Text) {
  return !Text.isEmpty() && Text.back().isLetter();
}

bool _EndsWithSuffix(const QString& Text, const UNIT_ENTRY& Unit) {
  return Text.endsWith(QLatin1String(Unit.sSuffix), Qt::CaseInsensitive);
}

bool _IsIntSuffixChar(QChar c) {
  return c == QLatin1Char('u') || c == QLatin1Char('U') || c == QLatin1Char('l') ||
         c == QLatin1Char('L');
}

// A number text starts with a digit, a hexadecimal letter, X or a minus sign.
bool _IsNumberStart(QChar c) {
  const char16_t u = c.unicode();
  return c.isDigit() || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f') || u == 'X' || u == 'x' ||
         u == '-';
}

bool _HasNumberStart(const QString& Text) {
  return _IsNumberStart(Text.front());
}

// No number text holds these: the conversions take digits, signs, points, exponents, the hex,
// binary and octal prefixes, "inf" and "nan", and normalizing removes only the separators,
// "b'", the metric unit suffixes and the integer suffixes u and l. A disassembly text nearly
// always holds one (a register name, "<", "#", "{"), so it fails here without a conversion.
bool _HasNonNumberChar(const QString& Text) {
  for (const QChar c : Text) {
    switch (c.unicode() | 0x20) { // only an ASCII letter of either case becomes one of these
    case 'h':
    case 'j':
    case 'o':
    case 'q':
    case 'r':
    case 's':
    case 'v':
    case 'w':
    case 'y':
    case 'z':
      return true;
    default:
      break;
    }
    switch (c.unicode()) {
    case '<':
    case '>':
    case '{':
    case '}':
    case '[':
    case ']':
    case '#':
      return true;
    default:
      break;
    }
  }
  return false;
}

bool _ConvertsAsNumber(const QString& Text) {
  bool Ok = false;
  Text.toULongLong(&Ok, 0);
  if (!Ok) {
    Text.toDouble(&Ok);
  }
  return Ok;
}

void _RemoveSeparator(QString& Text, char16_t Separator) {
  if (Separator != 0) {
    Text.remove(QChar(Separator));
  }
}

void _SetOk(bool* pOk, bool Ok) {
  if (pOk != nullptr) {
    *pOk = Ok;
  }
}

const QLocale& _English() {
  static const QLocale English(QLocale::English);
  return English;
}

// The separator asked for, the decimal block separator when none is given.
QChar _DecSeparatorOr(QChar Separator) {
  return Separator.isNull() ? QChar(_DecSeparator.load()) : Separator;
}

QChar _Displayable(QChar Separator, bool AllowHalfSpace) {
  return (!AllowHalfSpace && Separator == QChar(HALF_SPACE)) ? QChar(u' ') : Separator;
}

// Decimal text of a magnitude of at least 1000 when grouped: English ("," every three digits)
// with the separator put in place.
template <typename T>
QString _DecimalText(T Value, bool Grouped, bool AllowHalfSpace, QChar Separator) {
  if (!Grouped) {
    return QString::number(Value);
  }
  QString Text = _English().toString(Value);
  _ApplyGroupSeparator(Text, true, AllowHalfSpace, _DecSeparatorOr(Separator));
  return Text;
}

// Inserts the separator after every GroupSize characters counted from the right.
void _InsertSeparators(QString& Text, I32 GroupSize, QChar Separator) {
  if (Separator.isNull()) {
    return;
  }
  for (I32 Pos = static_cast<I32>(Text.size()) - GroupSize; Pos > 0; Pos -= GroupSize) {
    Text.insert(Pos, Separator);
  }
}

bool _TableHasScale(I32 Table, U64 Scale) {
  for (const UNIT_ENTRY& Unit : _aUnits) {
    if (Unit.Table == Table && Unit.Scale == Scale) {
      return true;
    }
  }
  return false;
}

// The largest power of 1000 up to the magnitude that the table names; 1 below 1000.
U64 _DisplayScale(U64 Magnitude, I32 Table) {
  for (U64 Scale : _aDisplayScales) {
    if (Magnitude >= Scale && _TableHasScale(Table, Scale)) {
      return Scale;
    }
  }
  return 1;
}

QString _ScaledQuotient(U64 Value, U64 Magnitude, U64 Scale, bool Signed, I32 Precision) {
  if (Magnitude % Scale == 0) {
    return Signed ? QString::number(static_cast<I64>(Value) / static_cast<I64>(Scale))
                  : QString::number(Value / Scale);
  }
  const double Numerator =
      Signed ? static_cast<double>(static_cast<I64>(Value)) : static_cast<double>(Value);
  const double Quotient = Numerator / static_cast<double>(Scale);
  if (Precision < 0) {
    return QString::number(Quotient, 'g', 9);
  }
  return QString::number(Quotient, 'f', std::min(Precision, MAX_DECIMALS));
}

// --- Base-type values ---

bool _IsFloatingType(I32 BaseType) {
  return BaseType == CORE_BT_FLOAT || BaseType == CORE_BT_DOUBLE || BaseType == CORE_BT_LONGDOUBLE;
}

bool _IsWordSize(U32 Size) {
  return Size == 1 || Size == 2 || Size == 4 || Size == 8;
}

U64 _LoadLE(const U8* pBytes, U32 NumBytes) {
  return CURSOR_Load(pBytes, std::min<U32>(NumBytes, 8), false);
}

QByteArray _StoreLE(U64 Value, U32 NumBytes) {
  QByteArray Bytes(static_cast<qsizetype>(NumBytes), '\0');
  for (U32 i = 0; i < NumBytes; ++i) {
    Bytes[i] = static_cast<char>(Value >> (8 * i));
  }
  return Bytes;
}

QString _FloatingToStr(const U8* pBytes, const CORE_BASE_TYPE_DESC& Desc, I32 Format, I32 Digits,
                       bool Prefix, bool Group) {
  const U32 NumDigits = static_cast<U32>(std::max(Digits, 0));
  if (Desc.Size == 4) {
    float Value;
    memcpy(&Value, pBytes, sizeof(Value));
    return FloatToStr(Value, Format, NumDigits, Prefix, Group);
  }
  if (Desc.Size == 8) {
    double Value;
    memcpy(&Value, pBytes, sizeof(Value));
    return DoubleToStr(Value, Format, NumDigits, Prefix, Group);
  }
  if (Desc.Size != 0) {
    LOG_FileOnly(QStringLiteral(
        "Core support plugin returns C floating point data type size which is unsupported"));
  }
  return QString();
}

QString _HexValueToStr(const U8* pBytes, U32 Size, I32 Digits, bool Prefix, bool Group) {
  if (!_IsWordSize(Size)) {
    return QString();
  }
  U32 NumDigits = static_cast<U32>(std::max(Digits, 0));
  if (Group && NumDigits == 0 && Size >= 4) {
    NumDigits = 2 * Size;
  }
  return HexToStr(_LoadLE(pBytes, Size), NumDigits, Prefix, Group, true);
}

QString _DecValueToStr(const U8* pBytes, const CORE_BASE_TYPE_DESC& Desc, bool Group) {
  const U64 Raw = _LoadLE(pBytes, Desc.Size);
  switch (Desc.Size) {
  case 1:
    return Desc.IsSigned ? QString::number(static_cast<I8>(Raw)) : QString::number(Raw);
  case 2:
    return I32ToStr(Desc.IsSigned ? static_cast<I16>(Raw) : static_cast<U16>(Raw), Group, true);
  case 4:
    return Desc.IsSigned ? I32ToStr(static_cast<I32>(Raw), Group, true)
                         : U32ToStr(static_cast<U32>(Raw), Group);
  case 8:
    return Desc.IsSigned ? I64ToStr(static_cast<I64>(Raw), Group) : U64ToStr(Raw, Group);
  default:
    return QString();
  }
}

// The value times the scale of its unit suffix (0: none); false when that overflows.
template <typename T> bool _ApplyScale(T* pValue, U64 Scale) {
  if (Scale == 0) {
    return true;
  }
  return !__builtin_mul_overflow(*pValue, static_cast<T>(Scale), pValue);
}

// A normalized number text and what its conversion needs.
struct NUMBER_INPUT {
  QString Text; // without separators and suffixes
  I32 Base;     // 0: taken from the text
  U64 Scale;    // of the metric suffix the text had; 0: none
};

// The bytes of a value that must lie in [Min, Max], parsed as signed.
QByteArray _ParseSigned(const NUMBER_INPUT& In, I64 Min, I64 Max, U32 NumBytes) {
  bool Ok = false;
  I64 Value = In.Text.toLongLong(&Ok, In.Base);
  if (!Ok || !_ApplyScale(&Value, In.Scale) || Value < Min || Value > Max) {
    return QByteArray();
  }
  return _StoreLE(static_cast<U64>(Value), NumBytes);
}

QByteArray _ParseUnsigned(const NUMBER_INPUT& In, U64 Max, U32 NumBytes) {
  bool Ok = false;
  U64 Value = In.Text.toULongLong(&Ok, In.Base);
  if (!Ok || !_ApplyScale(&Value, In.Scale) || Value > Max) {
    return QByteArray();
  }
  return _StoreLE(Value, NumBytes);
}

U64 _MaxOfSize(U32 Size) {
  return (Size >= 8) ? ~0ull : (1ull << (8 * Size)) - 1;
}

// An 8-byte signed value also takes the bit pattern of an unsigned text.
QByteArray _ParseSigned64(const NUMBER_INPUT& In) {
  QByteArray Bytes = _ParseSigned(In, INT64_MIN, INT64_MAX, 8);
  return Bytes.isEmpty() ? _ParseUnsigned(In, ~0ull, 8) : Bytes;
}

template <typename T> QByteArray _BytesOf(T Value) {
  return QByteArray(reinterpret_cast<const char*>(&Value), sizeof(Value));
}

// A finite value that its suffix scales past the type's range is refused.
QByteArray _ParseFloating(const NUMBER_INPUT& In, U32 Size) {
  if (Size != 4 && Size != 8) {
    LOG_Warning(QStringLiteral("parsing of floating point types < 4 bytes not yet implemented"));
    return QByteArray();
  }
  bool Ok = false;
  const double Parsed = (Size == 8) ? In.Text.toDouble(&Ok) : In.Text.toFloat(&Ok);
  const double Value = (In.Scale != 0) ? Parsed * static_cast<double>(In.Scale) : Parsed;
  const double Max = (Size == 8) ? DBL_MAX : FLT_MAX;
  if (!Ok || (std::isfinite(Parsed) && !(std::fabs(Value) <= Max))) {
    return QByteArray();
  }
  return (Size == 8) ? _BytesOf(Value) : _BytesOf(static_cast<float>(Value));
}

// Integer types other than the char and bool kinds. A size the plug-in gives that is not
// 2, 4 or 8 is replaced by the size of unsigned int, and the value parsed as unsigned.
QByteArray _ParseInteger(const NUMBER_INPUT& In, U32 Context, const CORE_BASE_TYPE_DESC& Desc) {
  const bool Usable = Desc.Size == 2 || Desc.Size == 4 || Desc.Size == 8;
  if (Usable && Desc.IsSigned) {
    switch (Desc.Size) {
    case 2:
      return _ParseSigned(In, INT16_MIN, INT16_MAX, 2);
    case 4:
      return _ParseSigned(In, INT32_MIN, INT32_MAX, 4);
    default:
      return _ParseSigned64(In);
    }
  }
  U32 Size = Desc.Size;
  if (!Usable) {
    CORE_BASE_TYPE_DESC UIntDesc;
    Core::DescribeBaseType(Context, CORE_BT_UINT, &UIntDesc);
    Size = UIntDesc.Size;
    if (Size != 2 && Size != 4 && Size != 8) {
      return QByteArray();
    }
  }
  return _ParseUnsigned(In, _MaxOfSize(Size), Size);
}

bool _IsAnyOf(const QString& Text, const char* const* asWords) {
  for (; *asWords != nullptr; ++asWords) {
    if (Text.compare(QLatin1String(*asWords), Qt::CaseInsensitive) == 0) {
      return true;
    }
  }
  return false;
}

QString _TrimIfLeadingBlank(const QString& Text) {
  return (!Text.isEmpty() && Text.front().isSpace()) ? Text.trimmed() : Text;
}

bool _IsFloatStart(QChar c) {
  return c == QLatin1Char('.') || c == QLatin1Char(',') || c == QLatin1Char('+') ||
         _IsNumberStart(c);
}

} // namespace

// --- Block separators ---

void SetDecBlockSeparator(I32 PrefValue) {
  _DecSeparator = _SeparatorOfPref(PrefValue);
}
void SetHexBlockSeparator(I32 PrefValue) {
  _HexSeparator = _SeparatorOfPref(PrefValue);
}
void SetBinBlockSeparator(I32 PrefValue) {
  _BinSeparator = _SeparatorOfPref(PrefValue);
}
QChar DecBlockSeparator() {
  return QChar(_DecSeparator.load());
}
QChar HexBlockSeparator() {
  return QChar(_HexSeparator.load());
}
QChar BinBlockSeparator() {
  return QChar(_BinSeparator.load());
}

// --- Unit suffixes ---

const char* _GetUnitSuffix(U64 Scale, I32 Table) {
  if (Table <= 0 || Table >= NUM_UNIT_TABLES) {
    return nullptr;
  }
  for (const UNIT_ENTRY& Unit : _aUnits) {
    if (Unit.Table == Table && Unit.Scale == Scale) {
      return Unit.sSuffix;
    }
  }
  return _asDefaultSuffix[Table];
}

U64 GetUnitScale(const QString& Text, I32 Table) {
  if (!_EndsWithLetter(Text)) {
    return 0;
  }
  for (const UNIT_ENTRY& Unit : _aUnits) {
    if (Unit.Table == Table && _EndsWithSuffix(Text, Unit)) {
      return Unit.Scale;
    }
  }
  return 0;
}

void _RemoveUnitSuffix(QString& Text, I32 Table) {
  if (!_EndsWithLetter(Text)) {
    return;
  }
  for (const UNIT_ENTRY& Unit : _aUnits) {
    if (Unit.Table == Table && _EndsWithSuffix(Text, Unit)) {
      Text.chop(static_cast<I32>(strlen(Unit.sSuffix)));
    }
  }
}

void _RemoveIntSuffix(QString& Text) {
  for (I32 i = 0; i < 3 && !Text.isEmpty() && _IsIntSuffixChar(Text.back()); ++i) {
    Text.chop(1);
  }
}

// --- Decimal texts ---

QString I32ToStr(I32 Value, bool Group, bool AllowHalfSpace, QChar Separator) {
  const bool Grouped = Group && (Value >= 1000 || Value <= -1000);
  return _DecimalText(static_cast<qlonglong>(Value), Grouped, AllowHalfSpace, Separator);
}

QString U32ToStr(U32 Value, bool Group, QChar Separator) {
  return _DecimalText(static_cast<qulonglong>(Value), Group && Value >= 1000, true, Separator);
}

QString I64ToStr(I64 Value, bool Group, QChar Separator) {
  const bool Grouped = Group && (Value >= 1000 || Value <= -1000);
  return _DecimalText(static_cast<qlonglong>(Value), Grouped, true, Separator);
}

QString U64ToStr(U64 Value, bool Group, QChar Separator) {
  return _DecimalText(static_cast<qulonglong>(Value), Group && Value >= 1000, true, Separator);
}

// The text comes with "," between groups; a null separator removes them.
void _ApplyGroupSeparator(QString& Text, bool Grouped, bool AllowHalfSpace, QChar Separator) {
  if (!AllowHalfSpace) {
    Text.replace(QChar(HALF_SPACE), QLatin1Char(' '));
    Separator = _Displayable(Separator, false);
  }
  if (!Grouped || Separator == QLatin1Char(',')) {
    return;
  }
  if (Separator.isNull()) {
    Text.remove(QLatin1Char(','));
  } else {
    Text.replace(QLatin1Char(','), Separator);
  }
}

QString DoubleToGroupedStr(double Value, QChar Separator) {
  if (!(std::fabs(std::trunc(Value)) >= 1000)) {
    return QString::number(Value, 'g', 6);
  }
  QString Text = _English().toString(Value, 'g', 6);
  _ApplyGroupSeparator(Text, true, true, _DecSeparatorOr(Separator));
  return Text;
}

// --- Hexadecimal and base-2 texts ---

const char* _HexToCStr(U64 Value, U32 Digits, bool Prefix) {
  thread_local char acHexText[2 + 16 + 1]; // "0x", 16 digits, terminator
  return UTIL_U64ToHexEx(acHexText, Value, Prefix, Digits);
}

// Grouped: four digits per 16 bits, most significant group first.
QString HexToStr(U64 Value, U32 Digits, bool Prefix, bool Group, bool AllowHalfSpace) {
  const bool Grouped =
      Group && (Digits == 8 || Digits == 16) && SYSVAR_GetInt(PREF_HEX_BLOCK_SEPARATOR) != 0;
  if (!Grouped) {
    return QString::fromLatin1(_HexToCStr(Value, Digits, Prefix));
  }
  const QChar Separator = _Displayable(HexBlockSeparator(), AllowHalfSpace);
  QString Text = Prefix ? QStringLiteral("0x") : QString();
  for (I32 i = static_cast<I32>(Digits / 4) - 1; i >= 0; --i) {
    Text += QLatin1String(_HexToCStr((Value >> (16 * i)) & 0xFFFF, 4, false));
    if (i > 0 && !Separator.isNull()) {
      Text += Separator;
    }
  }
  return Text;
}

// Digits under a full mask nibble show the value, under an empty one "X"; a partly set
// nibble has no text.
QString HexMaskToStr(U64 Value, U64 Mask, bool Prefix, bool Group) {
  if (Mask == ~0ull) {
    return HexToStr(Value, 0, Prefix, Group, true);
  }
  if (Mask == 0) {
    return QString();
  }
  QString Text;
  const U32 NumDigits = UTIL_NumHexDigits(Value);
  for (U32 i = 0; i < NumDigits; ++i) {
    const U32 MaskNibble = (Mask >> (4 * i)) & 0xF;
    if (MaskNibble != 0 && MaskNibble != 0xF) {
      return QString();
    }
    Text.prepend(MaskNibble == 0 ? QLatin1Char('X')
                                 : QLatin1Char("0123456789ABCDEF"[(Value >> (4 * i)) & 0xF]));
  }
  if (Group && Text.size() > 7 && HexBlockSeparator() != QChar()) {
    Text.insert(Text.size() - 4, HexBlockSeparator());
  }
  return Prefix ? QStringLiteral("0x") + Text : Text;
}

QString BinToStr(U64 Value, I32 Digits, bool Prefix, I32 GroupSize) {
  Digits = std::clamp(Digits, 0, MAX_BIN_DIGITS);
  QString Text = QString::number(Value, 2).rightJustified(Digits, QLatin1Char('0'));
  const bool ShowPrefix = Prefix && Digits != 1 && !(Digits == 0 && Value <= 1);
  if (GroupSize > 0) {
    _InsertSeparators(Text, GroupSize, BinBlockSeparator());
  }
  return ShowPrefix ? QStringLiteral("b'") + Text : Text;
}

QString BitRangeToStr(U32 LowBit, U32 Width) {
  if (Width == 0) {
    return QString();
  }
  const U64 HighBit = static_cast<U64>(LowBit) + Width - 1;
  return QStringLiteral("[%1:%2]").arg(HighBit).arg(LowBit);
}

QString AddrRangeToStr(U64 Start, U64 End, U32 Digits) {
  if (Start == End) {
    return QString();
  }
  const QString StartText = QString::fromLatin1(_HexToCStr(Start, Digits, false));
  return StartText + QLatin1Char('-') + QString::fromLatin1(_HexToCStr(End, Digits, false));
}

// --- Scaled texts ---

// A table without a suffix for a scale shows the value in its largest unit below.
QString ScaledValueToStr(U64 Value, I32 Precision, bool Signed, bool Blank, I32 Table) {
  const U64 Magnitude = (Signed && static_cast<I64>(Value) < 0) ? 0 - Value : Value;
  const U64 Scale = _DisplayScale(Magnitude, Table);
  const char* sSuffix = _GetUnitSuffix(Scale, Table);
  QString Text = _ScaledQuotient(Value, Magnitude, Scale, Signed, Precision);
  if (sSuffix != nullptr && *sSuffix != 0) {
    if (Blank) {
      Text += QLatin1Char(' ');
    }
    Text += QLatin1String(sSuffix);
  }
  return Text;
}

QString FreqToStr(U64 Hertz) {
  return ScaledValueToStr(Hertz, -1, false, true, UNIT_TABLE_FREQ);
}

QString DurationToStr(I64 Nanoseconds, I32 Precision) {
  return ScaledValueToStr(static_cast<U64>(Nanoseconds), Precision, true, true, UNIT_TABLE_TIME);
}

// Leading blanks line up the texts of values up to 100.
QString PercentToStr(float Percent, U32 Decimals) {
  const I32 NumDecimals = static_cast<I32>(std::min<U32>(Decimals, MAX_DECIMALS));
  QString Text = QString::number(Percent, 'f', NumDecimals) + QLatin1Char('%');
  if (Percent < 10) {
    return QStringLiteral("  ") + Text;
  }
  return (Percent < 100) ? QLatin1Char(' ') + Text : Text;
}

QString TimeToStr(U64 Value, bool Unit, bool Nanoseconds, bool Grouped) {
  return QString::fromLatin1(UTIL_TimeToStr(Value, Unit, Nanoseconds, Grouped));
}

QString DateToStr(const QDate& Date) {
  return QString::asprintf("%02d%02d%02d", (Date.year() % 100 + 100) % 100, Date.month(),
                           Date.day());
}

QString TimeOfDayToStr(const QTime& Time) {
  return QString::asprintf("%02d%02d%02d", Time.hour(), Time.minute(), Time.second());
}

// --- Values of C base types ---

// long double is shown as the floating value of its size. Without a size from the plug-in
// the text is empty; values narrower than 4 bytes show in base 2 with their own bytes only.
QString ValueToStr(const U8* pBytes, U32 Context, I32 BaseType, I32 Format, I32 Digits, bool Prefix,
                   bool Group) {
  if (pBytes == nullptr) {
    return QString();
  }
  if (Format == NUM_FORMAT_DEFAULT) {
    const bool Address = BaseType == CORE_BT_VOID || BaseType == CORE_BT_POINTER;
    Format = Address ? NUM_FORMAT_HEX : NUM_FORMAT_DEC;
  }
  CORE_BASE_TYPE_DESC Desc;
  Core::DescribeBaseType(Context, BaseType, &Desc);
  if (_IsFloatingType(BaseType)) {
    return _FloatingToStr(pBytes, Desc, Format, Digits, Prefix, Group);
  }
  if (Desc.Size == 0) {
    return QString();
  }
  if (BaseType == CORE_BT_BOOL) {
    return BinToStr(pBytes[0], 1, false, 0);
  }
  switch (Format) {
  case NUM_FORMAT_HEX:
    return _HexValueToStr(pBytes, Desc.Size, Digits, Prefix, Group);
  case NUM_FORMAT_DEC:
    return _DecValueToStr(pBytes, Desc, Group);
  case NUM_FORMAT_CHAR:
    return CharToStr(pBytes[0]);
  case NUM_FORMAT_BIN:
    return BinToStr(_LoadLE(pBytes, std::min<U32>(Desc.Size, 4)), Digits, Prefix, Group ? 4 : 0);
  default:
    return QString();
  }
}

// The value of a metric suffix is applied ("4k" gives 4000).
QByteArray StrToValue(const QString& Text, U32 Context, I32 BaseType, I32 Base) {
  NUMBER_INPUT In = {Text, Base, GetUnitScale(Text, UNIT_TABLE_METRIC)};
  NormalizeNumber(In.Text, UNIT_TABLE_METRIC, _IsFloatingType(BaseType));
  if (In.Text.isEmpty()) {
    return QByteArray();
  }
  CORE_BASE_TYPE_DESC Desc;
  Core::DescribeBaseType(Context, BaseType, &Desc);
  switch (BaseType) {
  case CORE_BT_CHAR:
    return _ParseSigned(In, INT8_MIN, INT8_MAX, 1);
  case CORE_BT_UCHAR:
    return _ParseUnsigned(In, UINT8_MAX, 1);
  case CORE_BT_FLOAT:
  case CORE_BT_DOUBLE:
  case CORE_BT_LONGDOUBLE:
    return _ParseFloating(In, Desc.Size);
  case CORE_BT_BOOL:
    return _ParseUnsigned(In, 1, 1);
  default:
    return _ParseInteger(In, Context, Desc);
  }
}

namespace {

// The texts of a floating value: its bits in hexadecimal, their lowest byte as a character,
// its bit layout (printed by PrintLayout), or SigDigits significant digits.
template <typename LAYOUT_PRINTER>
QString _FloatingToStr(double Value, U64 Bits, I32 SigDigits, I32 Format, U32 Digits, bool Prefix,
                       bool Group, LAYOUT_PRINTER PrintLayout) {
  switch (Format) {
  case NUM_FORMAT_HEX:
    return HexToStr(Bits, Digits, Prefix, Group, true);
  case NUM_FORMAT_CHAR:
    return CharToStr(static_cast<U8>(Bits));
  case NUM_FORMAT_BIN: {
    PRINT_TEXT Layout = {_acDoubleText, DOUBLE_TEXT_SIZE, 0, DOUBLE_TEXT_SIZE};
    PrintLayout(&Layout);
    return QStringLiteral("b'") + QString::fromLatin1(_acDoubleText);
  }
  default:
    return QString::fromLatin1(
        PRINT_Format(_acDoubleText, DOUBLE_TEXT_SIZE, "%.*g", SigDigits, Value));
  }
}

} // namespace

QString DoubleToStr(double Value, I32 Format, U32 Digits, bool Prefix, bool Group) {
  U64 Bits;
  memcpy(&Bits, &Value, sizeof(Bits));
  return _FloatingToStr(Value, Bits, 17, Format, Digits, Prefix, Group, [Bits](PRINT_TEXT* p) {
    PRINT_DoubleBits(p, static_cast<I32>(Bits >> 63), (Bits >> 52) & 0x7FF,
                     Bits & ((1ull << 52) - 1));
  });
}

QString FloatToStr(float Value, I32 Format, U32 Digits, bool Prefix, bool Group) {
  U32 Bits;
  memcpy(&Bits, &Value, sizeof(Bits));
  return _FloatingToStr(
      static_cast<double>(Value), Bits, 9, Format, Digits, Prefix, Group, [Bits](PRINT_TEXT* p) {
        PRINT_FloatBits(p, static_cast<I32>(Bits >> 31), static_cast<I32>((Bits >> 23) & 0xFF),
                        static_cast<I32>(Bits & 0x7FFFFF));
      });
}

QString CharToStr(U8 c) {
  switch (c) {
  case '\n':
    return QStringLiteral("'\\n'");
  case '\r':
    return QStringLiteral("'\\r'");
  case 0:
    return QStringLiteral("'\\0'");
  default:
    break;
  }
  const QChar Char = QChar::fromLatin1(static_cast<char>(c));
  if (Char.isPrint()) {
    return QLatin1Char('\'') + Char + QLatin1Char('\'');
  }
  return QString::asprintf("'\\%03u'", static_cast<unsigned>(c));
}

// The quoted form of a single character is tried first, so '\' (as CharToStr shows a
// backslash) reads back.
I64 CharLiteralToInt(const QString& Text, bool* pOk) {
  _SetOk(pOk, false);
  if (Text.size() == 3 && Text.front() == QLatin1Char('\'') && Text.back() == QLatin1Char('\'')) {
    _SetOk(pOk, true);
    return Text[1].unicode();
  }
  if (Text.size() < 3 || !Text.startsWith(QLatin1String("'\\"))) {
    return -1;
  }
  I64 Value = -1;
  if (Text == QLatin1String("'\\n'")) {
    Value = '\n';
  } else if (Text == QLatin1String("'\\r'")) {
    Value = '\r';
  } else {
    const QString Digits = Text.mid(2, Text.size() - 3);
    const bool AllDigits =
        !Digits.isEmpty() && std::all_of(Digits.begin(), Digits.end(), [](QChar c) {
          return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        });
    bool Ok = false;
    Value = AllDigits ? RemoveLeadingZeros(Digits).toLongLong(&Ok, 10) : -1;
    if (!Ok) {
      return -1;
    }
  }
  _SetOk(pOk, true);
  return Value;
}

// --- Parsing ---

// The "b'" prefix goes before the separators, so a Tick separator cannot break it up.
void NormalizeNumber(QString& Text, I32 Table, bool CommaIsPoint) {
  if (Text.isEmpty()) {
    return;
  }
  if (CommaIsPoint) {
    Text.replace(QLatin1Char(','), QLatin1Char('.'));
  }
  if (Text.startsWith(QLatin1String("b'"))) {
    Text.remove(QLatin1String("b'"));
  }
  _RemoveSeparator(Text, _HexSeparator.load());
  _RemoveSeparator(Text, _DecSeparator.load());
  _RemoveSeparator(Text, _BinSeparator.load());
  _RemoveUnitSuffix(Text, Table);
  _RemoveIntSuffix(Text);
}

bool IsNumberStr(const QString& Text, bool Normalize) {
  if (Text.isEmpty() || !_HasNumberStart(Text) || _HasNonNumberChar(Text)) {
    return false;
  }
  if (_ConvertsAsNumber(Text)) {
    return true;
  }
  if (!Normalize) {
    return false;
  }
  QString Normalized = Text;
  NormalizeNumber(Normalized, UNIT_TABLE_METRIC, true);
  return IsNumberStr(Normalized, false);
}

// Base 2 and 16 read unsigned, any other base signed with the base taken from the text.
I64 StrToInt(const QString& Text, I32 Base, bool* pOk) {
  _SetOk(pOk, false);
  QString Number = _TrimIfLeadingBlank(Text);
  if (Number.isEmpty() || !_HasNumberStart(Number)) {
    return 0;
  }
  const U64 Scale = GetUnitScale(Number, UNIT_TABLE_METRIC);
  NormalizeNumber(Number, UNIT_TABLE_METRIC, false);
  bool Ok = false;
  I64 Value = 0;
  if (Base == 2 || Base == 16) {
    U64 Unsigned = Number.toULongLong(&Ok, Base);
    Ok = Ok && _ApplyScale(&Unsigned, Scale);
    Value = static_cast<I64>(Unsigned);
  } else {
    Value = Number.toLongLong(&Ok, 0);
    Ok = Ok && _ApplyScale(&Value, Scale);
  }
  _SetOk(pOk, Ok);
  return Ok ? Value : 0;
}

double StrToDouble(const QString& Text, I32 Table, bool* pOk) {
  _SetOk(pOk, false);
  QString Number = _TrimIfLeadingBlank(Text);
  if (Number.isEmpty() || !(Number.front().isDigit() || Number.front() == QLatin1Char('-'))) {
    return 0;
  }
  const U64 Scale = GetUnitScale(Number, Table);
  NormalizeNumber(Number, Table, true);
  bool Ok = false;
  double Value = Number.toDouble(&Ok);
  if (!Ok) {
    return 0;
  }
  _SetOk(pOk, true);
  return (Scale != 0) ? Value * static_cast<double>(Scale) : Value;
}

// A text that is no number or lies beyond the I64 range gives 0.
I64 StrToDuration(const QString& Text) {
  constexpr double LIMIT = 9223372036854775808.0; // 2^63
  const double Nanoseconds = StrToDouble(Text, UNIT_TABLE_TIME, nullptr);
  if (!(Nanoseconds > -LIMIT && Nanoseconds < LIMIT)) {
    return 0;
  }
  return static_cast<I64>(Nanoseconds);
}

bool StrToBool(const QString& Text, bool* pOk) {
  static const char* const asTrue[] = {"true",    "on",     "1",   "0x1",
                                       "enabled", "active", "yes", nullptr};
  static const char* const asFalse[] = {"false",    "off",      "0",  "0x0",
                                        "disabled", "inactive", "no", nullptr};
  const bool IsTrue = _IsAnyOf(Text, asTrue);
  _SetOk(pOk, IsTrue || _IsAnyOf(Text, asFalse));
  return IsTrue;
}

// "start,size" (start hexadecimal, size in the base its text shows) or "start-end" (both
// hexadecimal). A range past the end of the address space is refused.
bool ParseAddrRange(const QString& Text, U64* pStart, U64* pEnd) {
  const bool WithSize = Text.contains(QLatin1Char(','));
  const QStringList Parts = Text.split(WithSize ? QLatin1Char(',') : QLatin1Char('-'));
  if (Parts.size() != 2 || pStart == nullptr || pEnd == nullptr) {
    return false;
  }
  bool StartOk = false;
  bool SecondOk = false;
  const U64 Start = Parts[0].toULongLong(&StartOk, 16);
  const U64 Second = Parts[1].toULongLong(&SecondOk, WithSize ? 0 : 16);
  U64 End = Second;
  if (!StartOk || !SecondOk || (WithSize && __builtin_add_overflow(Start, Second, &End))) {
    return false;
  }
  *pStart = Start;
  *pEnd = End;
  return true;
}

I32 DetectNumberBase(const QString& Text) {
  if (Text.contains(QLatin1String("b'"))) {
    return 2;
  }
  return Text.contains(QLatin1String("0x")) ? 16 : 0;
}

QString RemoveLeadingZeros(const QString& Text) {
  qsizetype n = 0;
  while (n + 1 < Text.size() && Text[n] == QLatin1Char('0')) {
    ++n;
  }
  return Text.mid(n);
}

bool IsFloatStr(const QString& Text) {
  if (Text.isEmpty() || !_IsFloatStart(Text.front())) {
    return false;
  }
  bool Ok = false;
  Text.toDouble(&Ok);
  return Ok;
}

bool IsIntStr(const QString& Text, bool Normalize) {
  if (Text.isEmpty() || !_HasNumberStart(Text)) {
    return false;
  }
  bool Ok = false;
  Text.toULongLong(&Ok, 0);
  if (Ok || !Normalize) {
    return Ok;
  }
  QString Normalized = Text;
  NormalizeNumber(Normalized, UNIT_TABLE_METRIC, false);
  return IsNumberStr(Normalized, false);
}

} // namespace StrConv
