// StrConv number helpers: block separators, unit suffixes and the parsing of number texts.
#include "core/strconv.h"

#include <atomic>
#include <cstring>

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
bool _HasNumberStart(const QString& Text) {
  const QChar c = Text.front();
  const char16_t u = c.unicode();
  return c.isDigit() || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f') || u == 'X' || u == 'x' ||
         u == '-';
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
  if (Text.isEmpty() || !_HasNumberStart(Text)) {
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

} // namespace StrConv
