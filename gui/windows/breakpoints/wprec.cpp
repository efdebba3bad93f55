// Data breakpoint records: texts, user-file line, location parse and command arguments.
#include "gui/windows/breakpoints/wprec.h"

#include <cstring>

#include "core/const.h"
#include "core/coreif.h"
#include "core/log.h"
#include "core/strconv.h"
#include "core/util.h"
#include "gui/windows/breakpoints/bptext.h"
#include "symbols/symdb.h"
#include "values/CExpression.h"
#include "values/CSymbol.h"

namespace {

// As with the enum in the header, the texts are expanded from WP_USER_KEY_LIST, so index and text
// cannot drift apart.
#define WP_USER_KEY_TEXT(Name, Text) Text,
const char* const _asKeys[] = {WP_USER_KEY_LIST(WP_USER_KEY_TEXT)};
#undef WP_USER_KEY_TEXT
static_assert(sizeof(_asKeys) / sizeof(_asKeys[0]) == WP_NUM_USER_KEYS, "one text per key");

// A constant key: its limit (values up to it are accepted), fall-back and warning.
struct WP_CONST_KEY {
  int Key;
  U32 Max;
  // Used when the key is present with a value above Max. A line without the key keeps what
  // WP_Default set, so a bad State gives off while a missing State stays unknown.
  U32 Fallback;
  const char* sWarning;
};
const WP_CONST_KEY _aConstKeys[] = {
    {WP_KEY_ACCESS_TYPE, AT_NO_ACCESS, AT_READ_WRITE,
     "configuration error. not a valid access type"},
    {WP_KEY_ACCESS_SIZE, AW_WORD, AW_ANY, "configuration error. not a valid access size"},
    {WP_KEY_STATE, BP_STATE_UNKNOWN + 1, BP_STATE_OFF,
     "configuration error. not a valid breakpoint state"},
};

// One byte is kept back for the terminating zero.
const int SYMBOL_MAX_BYTES = DEVBP_TEXT_SIZE - 1;

U32 _AddrDigits() {
  return 2 * Core::Info.CodeAddrSize;
}

QString _Min(U64 v) {
  return StrConv::HexToStr(v, 0, true, false, false);
}

// The low Digits hexadecimal digits of a value.
U64 _LowDigits(U64 v, U32 Digits) {
  // A shift by 64 is undefined in C++, so 16 digits or more return the value unchanged. For 2
  // digits the mask is (1 << 8) - 1 = 0xFF.
  return Digits >= 16 ? v : v & ((1ULL << (4 * Digits)) - 1);
}

QString _Display(const char* sName) {
  return QString::fromUtf8(CONST_GetDisplayText(sName));
}

// The constant's name, or its number when it has none.
QString _NameOrNumber(const char* sName, U32 Value) {
  return *sName != 0 ? QString::fromLatin1(sName) : QString::number(Value);
}

// The whole buffer is cleared before the copy, so a shorter text leaves no tail of the previous
// one and the zero after the last byte is there. An empty text just clears the symbol.
void _SetSymbol(CWatchpoint* pWP, const QString& Text) {
  const QByteArray Bytes = BPTEXT_CutUtf8(Text, SYMBOL_MAX_BYTES);
  memset(pWP->Symbol, 0, sizeof(pWP->Symbol));
  memcpy(pWP->Symbol, Bytes.constData(), (size_t)Bytes.size());
}

// Any key other than the two access keys ends at State, so call this only with keys listed in
// _aConstKeys.
U32* _ConstField(CWatchpoint* pWP, int Key) {
  if (Key == WP_KEY_ACCESS_TYPE) return &pWP->AccessType;
  if (Key == WP_KEY_ACCESS_SIZE) return &pWP->AccessSize;
  return &pWP->State;
}

void _ParseConstKey(const WP_CONST_KEY& k, const QString& Value, CWatchpoint* pWP) {
  // As a byte, a negative result such as -1 becomes 255 and is then judged by the key's limit like
  // any other value.
  const U32 v = (U8)CONST_GetValue(StrConv::ToUtf8(Value));
  if (v <= k.Max) {
    *_ConstField(pWP, k.Key) = v;
    return;
  }
  *_ConstField(pWP, k.Key) = k.Fallback;
  LOG_Warning(QString::fromLatin1(k.sWarning) + QLatin1Char(' ') + Value);
}

// Applies one item of a user-file line. A number that does not parse leaves its field as it was,
// which for WP_FromUserFileLine is the default or the value of an earlier item with the same key.
void _ParseKey(int Key, const QString& Value, CWatchpoint* pWP) {
  U64 v = 0;
  switch (Key) {
  case WP_KEY_LOCATION:
    WP_ParseLocation(Value, pWP);
    // WP_ParseLocation accepts up to 64 bits, so the core's address width is enforced here. The
    // check also covers addresses that came from an expression or a source line.
    if (!BPTEXT_FitsCoreAddr(pWP->Addr)) {
      pWP->Addr = ~0ULL; // wider than the core's addresses
      // The symbol has to go with the address, because the location texts prefer it and would
      // still show a location that was refused.
      _SetSymbol(pWP, QString());
    }
    return;
  case WP_KEY_ADDR_MASK:
    if (BPTEXT_ParseHex(Value, 64, &v)) pWP->AddrMask = v;
    return;
  case WP_KEY_MATCH_VALUE:
    if (BPTEXT_ParseHex(Value, 64, &v)) pWP->Value = v;
    return;
  case WP_KEY_VALUE_MASK:
    if (BPTEXT_ParseHex(Value, 64, &v)) pWP->ValueMask = v;
    return;
  default:
    for (const WP_CONST_KEY& k : _aConstKeys) {
      if (k.Key == Key) _ParseConstKey(k, Value, pWP);
    }
  }
}

// "Addr & 0x<complement> = 0x<value>" or "Value & ...": the complement with as many digits as
// the value has.
QString _AndText(const char* sWhat, U64 Value, U64 Ignored) {
  // Ignored has a 1 for each bit that does not count. Value 0x1236 with Ignored 0x3 has 4 digits,
  // so the kept bits are 0xFFFC and the text ends in "& 0xFFFC = 0x1234". Should the value have no
  // digits, one is used.
  const U32 Digits = UTIL_NumHexDigits(Value);
  const U64 Kept = _LowDigits(~Ignored, Digits == 0 ? 1 : Digits);
  return QString::fromLatin1(sWhat) + QStringLiteral(" & ") +
         StrConv::HexToStr(Kept, Digits == 0 ? 1 : Digits, true, false, false) +
         QStringLiteral(" = ") + _Min(Value & ~Ignored);
}

// An argument as a 64-bit hexadecimal number.
bool _HexArg(const QString& Text, U64* pValue) {
  // The target is written only on success, so a caller's preset default survives a bad argument.
  bool Ok = false;
  const U64 v = (U64)StrConv::StrToInt(Text, 16, &Ok);
  if (Ok) *pValue = v;
  return Ok;
}

const U64 _VALUE_BITS = 0xFFFFFFFFull; // the widest value a data breakpoint compares

} // namespace

void WP_RegisterMetaTypes() {
  // Qt finds a type by its name where it works with names, as in queued connections, so the second
  // spelling needs a registration of its own.
  qRegisterMetaType<CWatchpoint>("CWatchpoint");
  qRegisterMetaType<CWatchpoint>("WP");
  qRegisterMetaType<QWatchpoints>("QWatchpoints");
}

CWatchpoint WP_Default() {
  CWatchpoint w;
  memset(&w, 0, sizeof(w));
  // A set bit means "ignore this bit", in both masks. All ones here therefore sets no value
  // condition, while the zeroed AddrMask compares the full address.
  w.ValueMask = ~0ULL;
  w.State = BP_STATE_UNKNOWN;
  w.AccessType = AT_WRITE_ONLY;
  w.AccessSize = AW_ANY;
  return w;
}

// The default record has address 0, which could be real, so its unknown state is what marks it as
// unset. Records from WP_FromCommandArgs also carry the unknown state and are not valid until a
// caller sets another.
bool WP_IsValid(const CWatchpoint& w) {
  return w.State != BP_STATE_UNKNOWN && w.Addr != ~0ULL;
}

// State, InUse and Symbol are left out on purpose of the comparison: a record made from a symbol
// equals one made from its plain address if the rest agrees.
bool WP_IsSame(const CWatchpoint& a, const CWatchpoint& b) {
  return a.Addr == b.Addr && a.AddrMask == b.AddrMask && a.Value == b.Value &&
         a.ValueMask == b.ValueMask && a.AccessType == b.AccessType && a.AccessSize == b.AccessSize;
}

QString WP_GetSymbol(const CWatchpoint& w) {
  // The length is bounded by the buffer, so a text that fills it without a terminating zero is
  // still read correctly.
  return QString::fromUtf8(w.Symbol, (int)strnlen(w.Symbol, sizeof(w.Symbol)));
}

QString WP_GetLocationText(const CWatchpoint& w) {
  const QString Symbol = WP_GetSymbol(w);
  // The symbol goes first, and WP_GetUserFileLine uses this text too. The file thus keeps the
  // expression, which is evaluated again when the line is read.
  if (!Symbol.isEmpty()) return Symbol;
  return StrConv::HexToStr(w.Addr, _AddrDigits(), true, false, false);
}

QString WP_GetLocationDisplayText(const CWatchpoint& w) {
  const QString Symbol = WP_GetSymbol(w);
  if (!Symbol.isEmpty()) return Symbol;
  if (w.AddrMask == 0) return _Min(w.Addr);
  const QString Masked = StrConv::HexMaskToStr(w.Addr, ~w.AddrMask, false, true);
  // An empty result means that the mask cannot be shown in the digits. The plain address is
  // returned then, and WP_GetDescription spells the mask out.
  if (!Masked.isEmpty()) return Masked;
  return StrConv::HexToStr(w.Addr, _AddrDigits(), false, true, false);
}

QString WP_GetDescription(const CWatchpoint& w) {
  QStringList Pieces;
  Pieces << _Display(CONST_GetAccessTypeName((I32)w.AccessType))
         << _Display(CONST_GetAccessWidthName((I32)w.AccessSize));
  // Uses the same conversion as WP_GetLocationDisplayText, so a mask that can be shown as ignored
  // digits of the address is not repeated here.
  if (w.AddrMask != 0 && StrConv::HexMaskToStr(w.Addr, ~w.AddrMask, false, false).isEmpty()) {
    Pieces << _AndText("Addr", w.Addr, w.AddrMask);
  }
  // The target compares at most a 32-bit word: a mask that ignores all of it sets no condition
  // (a break on change passes 0xFFFFFFFF).
  if ((w.ValueMask & _VALUE_BITS) != _VALUE_BITS) {
    // The record stores the bits to ignore but the conversion takes the bits to keep, hence the
    // complement.
    const QString Masked = StrConv::HexMaskToStr(w.Value, ~w.ValueMask, true, false);
    Pieces << (Masked.isEmpty() ? _AndText("Value", w.Value, w.ValueMask)
                                : QStringLiteral("Value = ") + Masked);
  }
  // Constants without a display text leave empty pieces, which would show up as stray separators.
  Pieces.removeAll(QString());
  return Pieces.join(QStringLiteral(", "));
}

// The location and the numeric keys return from inside the switch and look the same with or
// without Names. Only the three constant keys reach the code below it.
QString WP_GetKeyValue(const CWatchpoint& w, int Key, bool Names) {
  const char* sName = "";
  switch (Key) {
  case WP_KEY_LOCATION:
    return WP_GetLocationText(w);
  case WP_KEY_ADDR_MASK:
    return StrConv::HexToStr(w.AddrMask, _AddrDigits(), false, false, false);
  case WP_KEY_ACCESS_TYPE:
    sName = CONST_GetAccessTypeName((I32)w.AccessType);
    break;
  case WP_KEY_ACCESS_SIZE:
    sName = CONST_GetAccessWidthName((I32)w.AccessSize);
    break;
  case WP_KEY_MATCH_VALUE:
    return _Min(w.Value);
  case WP_KEY_VALUE_MASK:
    return _Min(w.ValueMask);
  case WP_KEY_STATE:
    sName = CONST_GetBPStateName((I32)w.State);
    break;
  default:
    return QString();
  }
  // A value outside its vocabulary is written as its number, so that it reads back.
  const U32 Value = Key == WP_KEY_ACCESS_TYPE   ? w.AccessType
                    : Key == WP_KEY_ACCESS_SIZE ? w.AccessSize
                                                : w.State;
  const QString Text = Names ? QString::fromLatin1(sName) : _Display(sName);
  return Text.isEmpty() ? QString::number(Value) : Text;
}

QString WP_GetUserFileLine(const CWatchpoint& w) {
  const CWatchpoint Default = WP_Default();
  // The location is written even when it equals the default's, so the line begins with the key
  // that tells what kind of record it is.
  QString Line = QString::fromLatin1(_asKeys[WP_KEY_LOCATION]) + QLatin1Char('=') +
                 WP_GetKeyValue(w, WP_KEY_LOCATION, false);
  for (int Key = WP_KEY_ADDR_MASK; Key < WP_NUM_USER_KEYS; Key++) {
    const QString Value = WP_GetKeyValue(w, Key, false);
    // WP_FromUserFileLine starts from WP_Default, so a value left out here comes back by itself. A
    // change to the defaults changes the meaning of lines already written.
    if (Value.isEmpty() || Value == WP_GetKeyValue(Default, Key, false)) continue;
    Line += QStringLiteral(", ") + QLatin1String(_asKeys[Key]) + QLatin1Char('=') + Value;
  }
  return Line;
}

CWatchpoint WP_FromUserFileLine(const QString& Line) {
  CWatchpoint w = WP_Default();
  for (const QString& Part : Line.split(QLatin1Char(','))) {
    const BPTEXT_ITEM Item = BPTEXT_SplitItem(Part, false);
    for (int Key = 0; Key < WP_NUM_USER_KEYS; Key++) {
      // The order of the items does not matter, as each key has its own fields. Unknown keys match
      // nothing and are skipped.
      if (Item.Key == QLatin1String(_asKeys[Key])) _ParseKey(Key, Item.Value, &w);
    }
  }
  return w;
}

// The three readings are tried in a fixed order: hexadecimal number, expression, source line. A
// text that fits an earlier one does not reach the later ones.
int WP_ParseLocation(const QString& Text, CWatchpoint* pWP) {
  // Cleared up front, because only the expression case sets it again. An old symbol would
  // otherwise hide the new address in the texts.
  _SetSymbol(pWP, QString());
  U64 Addr = 0;
  if (BPTEXT_ParseHex(Text, 64, &Addr)) {
    pWP->Addr = Addr;
    return WP_LOC_ADDR;
  }
  Addr = CExpression::EvaluateText(Text, CSrcLoc()).GetAddress();
  if (Addr != ~0ULL) {
    pWP->Addr = Addr;
    _SetSymbol(pWP, Text);
    return WP_LOC_SYMBOL;
  }
  const CSrcLoc Loc = CSrcLoc::FromText(Text, 0);
  // Symbol stays empty here, so a record made from a source line is shown and saved by its
  // address, not by the line.
  pWP->Addr = Loc.IsValid() ? ELF_GetSrcLocAddr(Loc) : ~0ULL;
  return pWP->Addr == ~0ULL ? WP_LOC_NONE : WP_LOC_SRCLINE;
}

CWatchpoint WP_FromSymbol(const QString& Expr, I32 State, I32 AccessType, I32 AccessSize, U32 Value,
                          U64 ValueMask) {
  const CSymbol s = CExpression::EvaluateText(Expr, CSrcLoc());
  const U64 Addr = s.GetAddress();
  CWatchpoint w = WP_Default();
  // The default record returned here has the unknown state, and InUse is still 0.
  if (Addr == ~0ULL || ELF_IsFunc(s.hSym)) return w;
  w.Addr = Addr;
  w.AccessType = (U32)AccessType;
  w.AccessSize = (U32)AccessSize;
  w.State = (U32)State;
  w.Value = Value;
  w.ValueMask = ValueMask;
  w.InUse = 1;
  _SetSymbol(&w, Expr);
  return w;
}

QStringList WP_GetCommandArgs(const CWatchpoint& w) {
  QStringList Args;
  const QString Symbol = WP_GetSymbol(w);
  if (!Symbol.isEmpty()) {
    // A symbol takes one argument and a plain address takes two, address and mask. The access type
    // is therefore the second argument in one list and the third in the other, which
    // WP_FromCommandArgs and WP_MatchesCommandArgs must follow.
    Args << Symbol;
  } else {
    Args << _Min(w.Addr) << _Min(w.AddrMask);
  }
  Args << _NameOrNumber(CONST_GetAccessTypeName((I32)w.AccessType), w.AccessType)
       << _NameOrNumber(CONST_GetAccessWidthName((I32)w.AccessSize), w.AccessSize) << _Min(w.Value)
       << _Min(w.ValueMask);
  return Args;
}

int WP_FromCommandArgs(const QStringList& Args, CWatchpoint* pWP) {
  CWatchpoint w = WP_Default();
  const int Kind = WP_ParseLocation(Args.value(0), &w);
  if (Kind == WP_LOC_NONE) return -1;
  // Index of the access type; the later arguments are counted from it. With an address k is 2, so
  // a bad access size, at index 3, returns -(2 + 2) = -4: the fourth argument.
  const int k = Kind == WP_LOC_ADDR ? 2 : 1;
  // Every argument after the location is optional, and these values, the same as WP_Default's,
  // hold for those left out. The caller's record is not touched on any of the error returns.
  U64 AddrMask = 0, Value = 0, ValueMask = ~0ULL;
  if (k == 2 && Args.size() > 1 && !_HexArg(Args[1], &AddrMask)) return -2;
  I64 AccessType = AT_WRITE_ONLY, AccessSize = AW_ANY;
  if (Args.size() > k) AccessType = CONST_GetValue(StrConv::ToUtf8(Args[k]));
  if (AccessType < 0) return -(k + 1);
  if (Args.size() > k + 1) AccessSize = CONST_GetValue(StrConv::ToUtf8(Args[k + 1]));
  if (AccessSize < 0) return -(k + 2);
  if (Args.size() > k + 2 && !_HexArg(Args[k + 2], &Value)) return -(k + 3);
  if (Args.size() > k + 3 && !_HexArg(Args[k + 3], &ValueMask)) return -(k + 4);
  if (Kind == WP_LOC_SYMBOL) {
    *pWP = WP_FromSymbol(Args[0], BP_STATE_UNKNOWN, (I32)AccessType, (I32)AccessSize, (U32)Value,
                         ValueMask);
    return Kind;
  }
  w.Addr = (U32)w.Addr;
  w.AddrMask = (U32)AddrMask;
  w.Value = (U32)Value;
  // Address, address mask and value are cut to 32 bits, but this mask keeps all 64, so that an
  // omitted one remains equal to the default's all ones.
  w.ValueMask = ValueMask;
  w.AccessType = (U32)AccessType;
  w.AccessSize = (U32)AccessSize;
  w.InUse = 1;
  *pWP = w;
  return Kind;
}

bool WP_MatchesCommandArgs(const CWatchpoint& w, const QStringList& Args) {
  CWatchpoint t = WP_Default();
  const int Kind = WP_FromCommandArgs(Args, &t);
  if (Kind < 0) return false;
  // Symbols are compared as texts: a record stored by plain address does not match a list that
  // names the symbol at that address. The other kinds compare the address.
  if (Kind == WP_LOC_SYMBOL ? WP_GetSymbol(w) != WP_GetSymbol(t) : w.Addr != t.Addr) return false;
  const int k = Kind == WP_LOC_ADDR ? 2 : 1; // position of the access type
  const int n = (int)Args.size();
  if (k == 2 && n > 1 && w.AddrMask != t.AddrMask) return false;
  // An argument that was not given is not compared. A list with just an address therefore matches
  // a record at that address whatever its mask, access type or value condition is.
  if (n > k && w.AccessType != t.AccessType) return false;
  if (n > k + 1 && w.AccessSize != t.AccessSize) return false;
  if (n > k + 2 && w.Value != t.Value) return false;
  return !(n > k + 3 && w.ValueMask != t.ValueMask);
}
