// The breakpoint record: its texts, its user-file text, the task filter and the condition.
#include "gui/windows/breakpoints/CBreakpoint.h"

#include <QtDebug>

#include "core/coreif.h"
#include "core/log.h"
#include "core/strconv.h"
#include "gui/windows/breakpoints/bptext.h"
#include "symbols/symdb.h"
#include "values/CExpression.h"
#include "values/CSymbol.h"

namespace {

// The texts and the BP_USER_KEY indexes expand from the same list, so an index finds its own text.
// Reordering the list moves both together.
#define BP_USER_KEY_TEXT(Name, Text) Text,
const char* const _asKeys[] = {BP_USER_KEY_LIST(BP_USER_KEY_TEXT)};
#undef BP_USER_KEY_TEXT
static_assert(sizeof(_asKeys) / sizeof(_asKeys[0]) == BP_NUM_USER_KEYS, "one text per key");

// The keys the writer emits, in this order.
const int _aWrittenKeys[] = {
    BP_KEY_LOCATION,          BP_KEY_PERMITTED_IMPL, BP_KEY_STATE,           BP_KEY_CONDITION,
    BP_KEY_TRIGGER_ON_CHANGE, BP_KEY_TASK_NAME,      BP_KEY_SKIP_COUNT,      BP_KEY_RELOAD_SKIP,
    BP_KEY_CONSOLE_MSG,       BP_KEY_POPUP_MSG,      BP_KEY_SCRIPT_CALLBACK,
};

// Exclusive upper limits for the type and state values that _ParseConst accepts.
enum : int {
  BP_NUM_TYPES = 7,  // BP_TYPES 0..6
  BP_NUM_STATES = 6, // BP_STATES 0..5
};

// A copy of the installed list; its contents count only while g_HasTaskList is true.
BP_TASK_LIST g_TaskList;
bool g_HasTaskList = false;

QString _AddrText(U64 Addr, bool Full) {
  // Two hex digits per address byte, so a core with 4-byte code addresses gets 8 digits.
  return StrConv::HexToStr(Addr, 2 * Core::Info.CodeAddrSize, Full, !Full, false);
}

// A value the decoder refuses is still taken, just without its quotes.
QString _Decoded(const QString& Value) {
  QString Decoded;
  return BPTEXT_DecodeValue(Value, &Decoded) ? Decoded : StrConv::RemoveQuotes(Value);
}

// A constant's value as a byte below Limit into *pField; else Fallback and the warning.
bool _ParseConst(const QString& Value, int Limit, I32 Fallback, const char* sWarning, I32* pField) {
  // A refused value does not leave the field as it was: the fallback is stored as well as false
  // returned.
  const U8 v = (U8)CONST_GetValue(StrConv::ToUtf8(Value));
  if (v < Limit) {
    *pField = v;
    return true;
  }
  *pField = Fallback;
  LOG_Warning(QString::fromLatin1(sWarning) + QLatin1Char(' ') + Value);
  return false;
}

// Decimal only. Text that is not a number, is negative or exceeds 32 bits gives 0, so "0x10"
// counts as 0.
U32 _Unsigned(const QString& Value) {
  bool Ok = false;
  const U32 v = Value.toUInt(&Ok, 10);
  return Ok ? v : 0;
}

} // namespace

// FromUserFileText starts from a default-constructed record, so this does not call itself.
CBreakpoint::CBreakpoint(const QString& UserFileText) {
  *this = FromUserFileText(UserFileText);
}

CBreakpointCondition CBreakpoint::GetCondition() const {
  // The values follow the member order of the struct. The two bools stand side by side, so
  // swapping them would still compile.
  return CBreakpointCondition{Condition, TaskName, TriggerOnChange, ReloadSkip, SkipCount};
}

CBreakpointExtraActions CBreakpoint::GetExtraActions() const {
  return CBreakpointExtraActions{ConsoleMsg, PopupMsg, ScriptCallback};
}

QString CBreakpoint::GetLocationText() const {
  if (!Loc.IsValid()) return _AddrText(Addr, false);
  const ELF_SYM_HANDLE Func = ELF_GetSrcLocFunc(Loc);
  const U64 First = ELF_GetSrcLocAddr(Loc);
  // A line inside a function fails the last comparison and shows the source location. All ones
  // counts as no address, so an unresolved location does not take the function's name.
  if (Func != 0 && First != ~0ULL && ELF_GetSymAddr(Func, true) == First) {
    return ELF_GetSymDisplayName(Func);
  }
  return Loc.ToString();
}

QString CBreakpoint::GetFullLocationText() const {
  return Loc.IsValid() ? Loc.ToLongString() : _AddrText(Addr, true);
}

QString CBreakpoint::GetKeyText(int Key) {
  return Key >= 0 && Key < BP_NUM_USER_KEYS ? QString::fromLatin1(_asKeys[Key]) : QString();
}

// ToUserFileText compares these texts with those of a default record to decide what to write, so
// equal values must give equal texts.
QString CBreakpoint::FormatKeyValue(int Key) const {
  switch (Key) {
  case BP_KEY_LOCATION: {
    const QString Text = GetFullLocationText();
    return BPTEXT_EncodeValue(Text, Text);
  }
  case BP_KEY_PERMITTED_IMPL:
    return QString::fromLatin1(CONST_GetBPTypeName(PermittedImpl));
  case BP_KEY_ACTUAL_IMPL:
    return QString::fromLatin1(CONST_GetBPTypeName(ActualImpl));
  case BP_KEY_STATE:
    return QString::fromLatin1(CONST_GetBPStateName(State));
  case BP_KEY_CONDITION:
    return BPTEXT_EncodeValue(Condition, StrConv::AddQuotes(Condition));
  case BP_KEY_TRIGGER_ON_CHANGE:
    return QString::number(TriggerOnChange ? 1 : 0);
  case BP_KEY_TASK_NAME:
    return BPTEXT_EncodeValue(TaskName, StrConv::QuoteIfBlanks(TaskName));
  case BP_KEY_SKIP_COUNT:
    return QString::number(SkipCount);
  case BP_KEY_RELOAD_SKIP:
    return QString::number(ReloadSkip ? 1 : 0);
  case BP_KEY_CONSOLE_MSG:
    return BPTEXT_EncodeValue(ConsoleMsg, StrConv::QuoteIfBlanks(ConsoleMsg));
  case BP_KEY_POPUP_MSG:
    return BPTEXT_EncodeValue(PopupMsg, StrConv::QuoteIfBlanks(PopupMsg));
  case BP_KEY_SCRIPT_CALLBACK:
    return BPTEXT_EncodeValue(ScriptCallback, StrConv::QuoteIfBlanks(ScriptCallback));
  case BP_KEY_SOURCE: {
    // Runs of blanks, tabs and line breaks become single spaces, and those at the ends go.
    const QString Text = Source.simplified();
    return BPTEXT_EncodeValue(Text, StrConv::QuoteIfBlanks(Text));
  }
  default:
    return QString();
  }
}

bool CBreakpoint::ParseKeyValue(int Key, const QString& Value) {
  switch (Key) {
  case BP_KEY_LOCATION: {
    U64 a = 0;
    // A value that reads as a hex number is an address; anything else is taken as a source
    // location. Each branch resets the other field, so the record does not keep both kinds of
    // location.
    if (BPTEXT_ParseHex(Value, 64, &a)) {
      Addr = BPTEXT_FitsCoreAddr(a) ? a : ~0ULL; // no address the core cannot hold
      Loc = CSrcLoc();
    } else {
      QString Text = Value;
      BPTEXT_DecodeValue(Value, &Text);
      Loc = CSrcLoc::FromText(Text, 1);
      Addr = ~0ULL;
    }
    return true;
  }
  case BP_KEY_PERMITTED_IMPL:
  case BP_KEY_ACTUAL_IMPL:
    return _ParseConst(Value, BP_NUM_TYPES, BP_TYPE_ANY,
                       "configuration error. not a valid breakpoint type", &PermittedImpl);
  case BP_KEY_STATE:
    return _ParseConst(Value, BP_NUM_STATES, BP_STATE_OFF,
                       "configuration error. not a valid breakpoint state", &State);
  case BP_KEY_CONDITION:
    Condition = _Decoded(Value);
    return true;
  case BP_KEY_TRIGGER_ON_CHANGE:
    TriggerOnChange = _Unsigned(Value) != 0;
    return true;
  case BP_KEY_TASK_NAME:
    TaskName = _Decoded(Value);
    return true;
  case BP_KEY_SKIP_COUNT:
    SkipCount = (I32)_Unsigned(Value);
    return true;
  case BP_KEY_RELOAD_SKIP:
    ReloadSkip = _Unsigned(Value) != 0;
    return true;
  case BP_KEY_CONSOLE_MSG:
    ConsoleMsg = _Decoded(Value);
    return true;
  case BP_KEY_POPUP_MSG:
    PopupMsg = _Decoded(Value);
    return true;
  case BP_KEY_SCRIPT_CALLBACK:
    ScriptCallback = _Decoded(Value);
    return true;
  // Reached by the source key, which stores nothing, and by the -1 that FromUserFileText passes
  // for an unknown key.
  default:
    return false;
  }
}

QString CBreakpoint::ToUserFileText() const {
  const CBreakpoint Default;
  QString Text;
  for (int Key : _aWrittenKeys) {
    const QString Value = FormatKeyValue(Key);
    // The location too is left out when the record holds neither an address nor a source line, as
    // its text then equals the default's. A record with only SkipCount 3 gives "SkipCount=3".
    if (Value.isEmpty() || Value == Default.FormatKeyValue(Key)) continue;
    if (!Text.isEmpty()) Text += QStringLiteral(", ");
    Text += GetKeyText(Key) + QLatin1Char('=') + Value;
  }
  return Text;
}

CBreakpoint CBreakpoint::FromUserFileText(const QString& Text) {
  CBreakpoint b;
  // A faulty or unknown item is skipped and the rest still apply. Items are stored in order, so of
  // two with the same key the later one counts.
  for (const QString& Part : BPTEXT_SplitLine(Text)) {
    if (Part.isEmpty()) continue;
    const BPTEXT_ITEM Item = BPTEXT_SplitItem(Part, true);
    if (!Item.HasEqual) {
      LOG_Info(QStringLiteral("Syntax error in user preference file (.ydebug.user): ") + Part);
      continue;
    }
    int Key = -1;
    for (int i = 0; i < BP_NUM_USER_KEYS && Key < 0; i++) {
      if (Item.Key == QLatin1String(_asKeys[i])) Key = i;
    }
    b.ParseKeyValue(Key, Item.Value);
  }
  return b;
}

// A field set on purpose to its default cannot be told from an unset one: TriggerOnChange false
// here and true in Other becomes true. Loc, ActualImpl, the hit count, the last condition value,
// Source and IsDerived stay as they are.
void CBreakpoint::MergeDefaults(CBreakpoint Other) {
  const CBreakpoint d;
  if (Addr == d.Addr) Addr = Other.Addr;
  if (State == d.State) State = Other.State;
  if (PermittedImpl == d.PermittedImpl) PermittedImpl = Other.PermittedImpl;
  if (Condition == d.Condition) Condition = Other.Condition;
  if (TriggerOnChange == d.TriggerOnChange) TriggerOnChange = Other.TriggerOnChange;
  if (ReloadSkip == d.ReloadSkip) ReloadSkip = Other.ReloadSkip;
  if (SkipCount == d.SkipCount) SkipCount = Other.SkipCount;
  if (TaskName == d.TaskName) TaskName = Other.TaskName;
  if (ConsoleMsg == d.ConsoleMsg) ConsoleMsg = Other.ConsoleMsg;
  if (PopupMsg == d.PopupMsg) PopupMsg = Other.PopupMsg;
  if (ScriptCallback == d.ScriptCallback) ScriptCallback = Other.ScriptCallback;
}

// The hit count and the last condition value are kept, so counting goes on from the old values.
CBreakpoint CBreakpoint::MoveToAddr(U64 Address) {
  Addr = Address;
  Loc = CSrcLoc();
  return *this;
}

void CBreakpoint::SetTaskList(const BP_TASK_LIST* pList) {
  g_HasTaskList = pList != nullptr;
  // The struct is copied, so pList may go after the call, but the functions it points to must stay
  // callable until the list is replaced or removed.
  g_TaskList = g_HasTaskList ? *pList : BP_TASK_LIST{};
}

const BP_TASK_LIST* CBreakpoint::GetTaskList() {
  return g_HasTaskList ? &g_TaskList : nullptr;
}

bool CBreakpoint::IsTaskMatch() const {
  if (TaskName.isEmpty() || !g_HasTaskList) return true;
  // Refreshed first, so that the active task and the rows are read from the up-to-date list.
  g_TaskList.pfRefresh(true);
  bool IsNumber = false;
  // Base 0 accepts decimal and "0x" hex. A filter that reads as a number is compared as a task id,
  // so a task whose name is a number cannot be picked by name.
  U64 Wanted = TaskName.toULongLong(&IsNumber, 0);
  const U64 Active = g_TaskList.pfGetActiveTaskId();
  if (!IsNumber) Wanted = g_TaskList.pfGetTaskRowId(g_TaskList.pfFindTaskRow(TaskName));
  return Wanted == Active;
}

// The full 64-bit value is judged: a value whose low word is 0 still counts.
bool CBreakpoint::EvalCondition() {
  if (Condition.isEmpty()) return true;
  CExpression Expr;
  // A condition that does not parse returns before LastCondValue is touched, as do the other early
  // returns below.
  if (Expr.Parse(Condition) < 0) return true;
  qDebug().noquote() << "Evaluating BP condition:" << Condition;
  if (Expr.Evaluate(CSrcLoc()) < 0) {
    qWarning().noquote() << "error:" << Expr.GetErrorText();
    return false;
  }
  const CSymbol& Result = Expr.GetResult();
  if (!Result.IsValid()) return true;
  bool Ok = false;
  const U64 Value = Result.GetValueU64(&Ok, true);
  if (!Ok) return true;
  qDebug().noquote() << "result:" << Value;
  // The value is recorded in this mode too, so switching to TriggerOnChange later has something to
  // compare with.
  if (!TriggerOnChange) {
    LastCondValue = Value;
    return Value != 0;
  }
  // The first evaluation only records the value. Values of 5, 5 and 7 give false, false and true.
  const bool First = LastCondValue == ~0ULL;
  const bool Changed = !First && Value != LastCondValue;
  LastCondValue = Value;
  return Changed;
}

bool CBreakpoint::IsHitExamined() const {
  // Widened to 64 bits so that n + 1 below cannot overflow at the largest SkipCount.
  const I64 n = SkipCount;
  if (n <= 0) return true;
  // With SkipCount 3, hits 1 to 3 are skipped. Without ReloadSkip every hit from the 4th on is
  // examined; with it only multiples of 4 are, so hits 4, 8 and 12. A HitCount of 0 is examined in
  // both cases.
  if (!ReloadSkip && HitCount > (U64)n) return true;
  return HitCount % (U64)(n + 1) == 0;
}
