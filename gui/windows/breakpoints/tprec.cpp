// Tracepoint records: location texts and the user-file line.
#include "gui/windows/breakpoints/tprec.h"

#include <QStringList>
#include <cstring>

#include "core/const.h"
#include "core/coreif.h"
#include "core/log.h"
#include "core/srcloc.h"
#include "core/strconv.h"
#include "gui/windows/breakpoints/bptext.h"
#include "symbols/symdb.h"

namespace {

// The key texts come from the same list as the TP_KEY_ indexes, so a key added there gets its text
// at the matching place in _asKeys.
#define TP_USER_KEY_TEXT(Name, Text) Text,
const char* const _asKeys[] = {TP_USER_KEY_LIST(TP_USER_KEY_TEXT)};
#undef TP_USER_KEY_TEXT
static_assert(sizeof(_asKeys) / sizeof(_asKeys[0]) == TP_NUM_USER_KEYS, "one text per key");

// The constant names of the operations, by value.
const char* const _asOpNames[] = {"TP_OP_START_TRACE", "TP_OP_STOP_TRACE"};
static_assert(TP_OP_START_TRACE == 0 && TP_OP_STOP_TRACE == 1, "names by value");

// Whether this location is valid decides the form of both location texts: a valid one is shown as
// file and line, otherwise the address is used.
CSrcLoc _Loc(const TP& t) {
  return CSrcLoc(t.FileNo, t.Line, t.Column);
}

// Two digits for each address byte, so a core with 4-byte code addresses gets 8 digits. Display
// swaps the "0x" prefix for grouping.
QString _AddrText(U64 Addr, bool Display) {
  return StrConv::HexToStr(Addr, 2 * Core::Info.CodeAddrSize, !Display, Display, false);
}

// Sets the address and source location of a location text.
void _SetLocation(TP* pTP, const QString& Location) {
  // Cleared before parsing, because the texts prefer a valid source location to Addr: an old line
  // left here would hide a newly set address.
  pTP->FileNo = pTP->Line = pTP->Column = 0;
  U64 Addr = 0;
  // Tried first, so a text that reads as a 32-bit hexadecimal number is not looked up as a source
  // location.
  if (BPTEXT_ParseHex(Location, 32, &Addr)) {
    pTP->Addr = Addr;
    return;
  }
  const CSrcLoc Loc = CSrcLoc::FromText(Location, 1);
  if (!Loc.IsValid() || Loc.Status != SRCLOC_STATUS_OK) {
    pTP->Addr = ~0ULL;
    return;
  }
  pTP->FileNo = Loc.FileNo;
  pTP->Line = Loc.Line;
  // The column of the text is dropped: the record and the address lookup use file and line only.
  pTP->Addr = ELF_GetSrcLocAddr(CSrcLoc(Loc.FileNo, Loc.Line));
}

// A constant's value as a byte up to Max; else 0 and the warning.
U8 _ParseConst(const QString& Value, U32 Max, const char* sWarning) {
  // The cast turns a negative result into a large byte, so -1 becomes 255 and fails a limit such
  // as the 1 of the operations.
  const U8 v = (U8)CONST_GetValue(StrConv::ToUtf8(Value));
  if (v <= Max) return v;
  LOG_Warning(QString::fromLatin1(sWarning) + QLatin1Char(' ') + Value);
  return 0;
}

} // namespace

TP TP_Empty() {
  TP t;
  memset(&t, 0, sizeof(t));
  // 0 is a possible code address, so all ones stands for "no address".
  t.Addr = ~0ULL;
  return t;
}

bool TP_HoldsSomething(const TP& t) {
  return t.Addr != ~0ULL || _Loc(t).IsValid();
}

TP TP_FromText(U8 Op, const QString& Location) {
  TP t;
  memset(&t, 0, sizeof(t));
  _SetLocation(&t, Location);
  t.Op = Op;
  t.State = BP_STATE_OFF;
  return t;
}

QString TP_GetLocationText(const TP& t) {
  const CSrcLoc Loc = _Loc(t);
  return Loc.IsValid() ? Loc.ToLongString() : _AddrText(t.Addr, false);
}

QString TP_GetLocationDisplayText(const TP& t) {
  const CSrcLoc Loc = _Loc(t);
  if (!Loc.IsValid()) return _AddrText(t.Addr, true);
  // A line without code borrows the nearest earlier line that has some, just to find the function
  // around it.
  const CSrcLoc Code = ELF_SrcLocHasCode(Loc) ? Loc : ELF_GetPrevCodeSrcLoc(Loc);
  const U64 CodeAddr = Code.IsValid() ? ELF_GetSrcLocAddr(Code) : ~0ULL;
  const ELF_SYM_HANDLE Func = CodeAddr == ~0ULL ? 0 : ELF_GetFuncAtAddr(CodeAddr, false);
  // Taken from the line itself, not from the borrowed one, so the function's name replaces the
  // location only when this very line begins the function.
  const U64 Own = ELF_GetSrcLocAddr(Loc);
  if (Func != 0 && Own != ~0ULL && ELF_GetSymAddr(Func, true) == Own) {
    return ELF_GetSymDisplayName(Func);
  }
  return Loc.ToString();
}

QString TP_GetExtrasText(const TP&) {
  return QString();
}

QString TP_GetValueText(const TP& t, int Key) {
  if (Key == TP_KEY_TYPE)
    return QString::fromUtf8(CONST_GetDisplayText(StrConv::ToUtf8(TP_GetValueName(t, Key))));
  if (Key == TP_KEY_STATE)
    return QString::fromUtf8(CONST_GetDisplayText(CONST_GetBPStateName(t.State)));
  return TP_GetValueName(t, Key);
}

QString TP_GetValueName(const TP& t, int Key) {
  switch (Key) {
  case TP_KEY_LOCATION:
    return TP_GetLocationText(t);
  case TP_KEY_TYPE:
    // The bound protects the table: an operation of 2 or more has no entry and gives an empty
    // text.
    return t.Op <= TP_OP_STOP_TRACE ? QString::fromLatin1(_asOpNames[t.Op]) : QString();
  case TP_KEY_STATE:
    return QString::fromLatin1(CONST_GetBPStateName(t.State));
  default:
    return QString();
  }
}

QString TP_GetUserFileLine(const TP& t) {
  const TP Empty = TP_Empty();
  QString Line;
  for (int Key = 0; Key < TP_NUM_USER_KEYS; Key++) {
    QString Value = TP_GetValueText(t, Key);
    // A state without a name is written as its number, so that it reads back.
    if (Key == TP_KEY_STATE && Value.isEmpty()) Value = QString::number(t.State);
    // The location of a record that holds something is always written: an address of all
    // ones in the core's digits would read like the empty record's.
    const bool Location = Key == TP_KEY_LOCATION && TP_HoldsSomething(t);
    // Values equal to the empty record's can be left out because TP_FromUserFileLine starts from
    // that same record.
    if (Value.isEmpty() || (!Location && Value == TP_GetValueText(Empty, Key))) continue;
    // The location may be missing, so the separator depends on what was already written and not on
    // the index.
    if (!Line.isEmpty()) Line += QStringLiteral(", ");
    Line += QLatin1String(_asKeys[Key]) + QLatin1Char('=') + Value;
  }
  return Line;
}

// Items may come in any order, since each one sets only its own fields. Unknown keys are skipped,
// and of a repeated key the last one counts.
TP TP_FromUserFileLine(const QString& Line) {
  TP t = TP_Empty();
  for (const QString& Part : Line.split(QLatin1Char(','))) {
    const BPTEXT_ITEM Item = BPTEXT_SplitItem(Part, false);
    if (Item.Key == QLatin1String(_asKeys[TP_KEY_LOCATION])) {
      _SetLocation(&t, Item.Value);
    } else if (Item.Key == QLatin1String(_asKeys[TP_KEY_TYPE])) {
      t.Op = _ParseConst(Item.Value, TP_OP_STOP_TRACE,
                         "configuration error. not a valid tracepoint operation");
    } else if (Item.Key == QLatin1String(_asKeys[TP_KEY_STATE])) {
      t.State = _ParseConst(Item.Value, BP_STATE_UNKNOWN + 1,
                            "configuration error. not a valid breakpoint state");
    }
  }
  return t;
}
