// The bodies of the Break commands beyond setting, clearing, enabling and disabling one
// breakpoint, and of the Trace commands: typed sets, the data breakpoint commands, edits, the
// vector catch, a breakpoint's type and script function, and the tracepoints by location.
// Each body reads its command's arguments and leaves its outcome in the command's result.
#include <QStringList>

#include "core/const.h"
#include "core/msg.h"
#include "core/strconv.h"
#include "device/CDevice.h"
#include "gui/windows/breakpoints/CBreakpointWindow.h"
#include "gui/windows/breakpoints/bptext.h"
#include "gui/windows/breakpoints/tprec.h"
#include "gui/windows/breakpoints/wprec.h"
#include "script/action.h"

namespace {

// Breakpoint types a typed command takes: BP_TYPE_ANY to BP_TYPE_MIXED.
enum : I64 { BPCMD_MAX_TYPE = 6 };

// Tracepoint states of the records.
enum : U8 { TP_STATE_NOT_SET = 0, TP_STATE_ON = 1, TP_STATE_DISABLED = 2 };

QString _Msg(MSG_ID Id) {
  char ac[MSG_TEXT_SIZE];
  return QString::fromUtf8(MSG_FormatPlain(Id, ac, sizeof(ac)));
}

void _SetError(I32 Id, MSG_ID Msg, const QString& Detail = QString()) {
  ACTION_SetResult(Id, _Msg(Msg), Detail);
}

// A constant's name or display text, or a C integer; below 0 for anything else.
I64 _ConstValue(const QString& Text) {
  const QByteArray Bytes = Text.trimmed().toUtf8();
  if (Bytes.isEmpty() || Bytes.size() > 256) return -1;
  return CONST_GetValue(Bytes.constData());
}

// A breakpoint type by constant or number, 0..6; -1 otherwise.
I32 _BPType(const QString& Text) {
  const I64 Type = _ConstValue(Text);
  return Type >= 0 && Type <= BPCMD_MAX_TYPE ? (I32)Type : -1;
}

// An unsigned number in C notation within 64 bits: "0x" hexadecimal, a leading 0 octal, else
// decimal.
bool _ParseCNumber(const QString& Text, U64* pValue) {
  const QString t = Text.trimmed();
  if (t.isEmpty() || t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) return false;
  bool Ok = false;
  const U64 v = t.toULongLong(&Ok, 0);
  if (Ok) *pValue = v;
  return Ok;
}

// "Invalid parameter: TEXT" whatever the argument count (a typed set's bad type).
void _SetBadType(I32 Id, const QString& TypeText) {
  ACTION_SetResult(Id, _Msg(MSG_INVALID_PARAM) + QStringLiteral(": ") + TypeText);
}

//
// Bodies: each takes the window and the command id.
//

typedef void (*BPCMD_FUNC)(CBreakpointWindow* p, I32 Id);

// Break.SetEx (Addr, Type) and Break.SetOnSrcEx (Location, Type).
void _SetTyped(CBreakpointWindow* p, I32 Id, bool OnSrc) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  ACTION_SetResult(Id, QString());
  const QStringList Args = ACTION_GetArgs(Id);
  const I32 Type = _BPType(Args.value(1));
  if (Type < 0) return _SetBadType(Id, Args.value(1));
  const I64 r = OnSrc ? p->BreakSetOnSrc(Args.value(0), Type) : p->BreakSet(Args.value(0), Type);
  if (p->LastCommandText.isEmpty()) return;
  if (!OnSrc && r < 0 && p->LastCommandText == _Msg(MSG_INVALID_PARAM)) {
    return _SetError(Id, MSG_INVALID_PARAM, Args.value(0));
  }
  ACTION_SetResult(Id, p->LastCommandText);
}

void _BreakSetEx(CBreakpointWindow* p, I32 Id) {
  _SetTyped(p, Id, false);
}

void _BreakSetOnSrcEx(CBreakpointWindow* p, I32 Id) {
  _SetTyped(p, Id, true);
}

void _BreakOnData(CBreakpointWindow* p, I32 Id) {
  p->RunDataBreakCommand(Id);
}

// Break.EditOnData and Break.EditOnSymbol: the clear of the location, then the set with every
// argument; each command keeps its own result.
void _EditOnData(CBreakpointWindow* p, I32 Id, const char* sClear, const char* sSet,
                 int ClearArgs) {
  const QStringList Args = ACTION_GetArgs(Id);
  const int ClearId = ACTION_FindByCommandName(QLatin1String(sClear));
  const int SetId = ACTION_FindByCommandName(QLatin1String(sSet));
  ACTION_SetArgs(ClearId, Args.mid(0, ClearArgs));
  ACTION_SetArgs(SetId, Args);
  ACTION_SetResult(ClearId, QString());
  ACTION_SetResult(SetId, QString());
  p->RunDataBreakCommand(ClearId);
  p->RunDataBreakCommand(SetId);
}

void _BreakEditOnData(CBreakpointWindow* p, I32 Id) {
  _EditOnData(p, Id, "Break.ClearOnData", "Break.SetOnData", 2);
}

void _BreakEditOnSymbol(CBreakpointWindow* p, I32 Id) {
  _EditOnData(p, Id, "Break.ClearOnSymbol", "Break.SetOnSymbol", 1);
}

// A truth word, else an unsigned C number (non-zero true); false when neither.
bool _ParseTruth(const QString& Text, bool* pValue) {
  bool Ok = false;
  const bool b = StrConv::StrToBool(Text.trimmed(), &Ok);
  if (Ok) {
    *pValue = b;
    return true;
  }
  U64 v = 0;
  if (!_ParseCNumber(Text, &v)) return false;
  *pValue = v != 0;
  return true;
}

// Break.Edit (Location, Condition, DoTriggerOnChange, SkipCount, Task, Msg, MsgBox): the script
// function stays unless an eighth argument gives one.
void _BreakEdit(CBreakpointWindow* p, I32 Id) {
  const QStringList Args = ACTION_GetArgs(Id);
  if (Args.size() < 7 || Args.size() > 8) return _SetError(Id, MSG_WRONG_PARAM_COUNT);
  CBreakpoint b = p->GetBPByLocationTextExact(Args[0]);
  if (!b.HoldsSomething()) return _SetError(Id, MSG_BP_NOT_SET, Args[0]);
  bool Trigger = false;
  U64 Skip = 0;
  if (!_ParseTruth(Args[2], &Trigger)) return _SetError(Id, MSG_INVALID_PARAM, Args[2]);
  if (!_ParseCNumber(Args[3], &Skip) || Skip > 0x7FFFFFFFull) {
    return _SetError(Id, MSG_INVALID_PARAM, Args[3]);
  }
  b.Condition = Args[1];
  b.TriggerOnChange = Trigger;
  b.SkipCount = (I32)Skip;
  b.ReloadSkip = false;
  b.TaskName = Args[4];
  b.ConsoleMsg = Args[5];
  b.PopupMsg = Args[6];
  if (Args.size() > 7) b.ScriptCallback = Args[7];
  p->EditBP(b);
}

// Break.SetVectorCatch (IndexMask): a C number of 32 bits.
void _BreakSetVectorCatch(CBreakpointWindow* p, I32 Id) {
  U64 Mask = 0;
  if (!_ParseCNumber(ACTION_GetArg(Id), &Mask) || Mask > 0xFFFFFFFFull) {
    return _SetError(Id, MSG_INVALID_PARAM);
  }
  p->WriteVectorCatchAsync((U32)Mask);
}

// Break.SetType (Location, Type).
void _BreakSetType(CBreakpointWindow* p, I32 Id) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  const QStringList Args = ACTION_GetArgs(Id);
  const CBreakpoint b = p->GetBPByLocationTextExact(Args.value(0));
  if (!b.HoldsSomething()) return _SetError(Id, MSG_BP_NOT_SET, Args.value(0));
  const I32 Type = _BPType(Args.value(1));
  if (Type < 0) return _SetError(Id, MSG_INVALID_PARAM, Args.value(1));
  if (b.Loc.IsValid()) return p->SetBPOnSrcLoc(b.Loc, b.State, Type);
  p->SetBPOnAddrAsync(b.Addr, b.State, Type);
}

void _SetCallback(CBreakpointWindow* p, I32 Id, CBreakpoint b, const QString& Named) {
  if (!b.HoldsSomething()) return _SetError(Id, MSG_BP_NOT_SET, Named);
  b.ScriptCallback = ACTION_GetArgs(Id).value(1);
  p->EditBP(b);
}

// Break.SetCommand (Location, Func).
void _BreakSetCommand(CBreakpointWindow* p, I32 Id) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  const QString Text = ACTION_GetArgs(Id).value(0);
  _SetCallback(p, Id, p->GetBPByLocationTextExact(Text), Text);
}

// Break.SetCmdOnAddr (Addr, Func): the address is hexadecimal; unreadable text counts as 0.
void _BreakSetCmdOnAddr(CBreakpointWindow* p, I32 Id) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  const QString Text = ACTION_GetArgs(Id).value(0);
  U64 Addr = 0;
  if (!BPTEXT_ParseHex(Text.trimmed(), 64, &Addr)) Addr = 0;
  _SetCallback(p, Id, p->GetBPByAddr(Addr), Text);
}

// Trace.SetPoint (Op, Location).
void _TraceSetPoint(CBreakpointWindow* p, I32 Id) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  ACTION_SetResult(Id, QString());
  const QStringList Args = ACTION_GetArgs(Id);
  const I64 Op = _ConstValue(Args.value(0));
  if (Op < 0 || Op > 0xFF) return _SetError(Id, MSG_INVALID_PARAM, Args.value(0));
  TP t = TP_FromText((U8)Op, Args.value(1));
  if (!TP_HoldsSomething(t)) return _SetError(Id, MSG_INVALID_PARAM, Args.value(1));
  t.State = TP_STATE_ON;
  for (const TP& e : p->GetTPs()) {
    if (e.Addr != t.Addr) continue;
    if (TP_HoldsSomething(e)) return ACTION_SetResult(Id, _Msg(MSG_TP_ALREADY_SET));
    break;
  }
  p->SetTracepointsOnTarget({t});
}

// The tracepoint state changes by location: the state a command requires, the new one, the
// refusal.
struct TP_STATE_ROW {
  const char* sName; // command
  U8 Required;       // state the tracepoint must have; TP_STATE_NOT_SET here: any other
  U8 NewState;       // state it gets
  MSG_ID Refusal;    // otherwise
};
const TP_STATE_ROW _aTPStates[] = {
    {"Trace.ClearPoint", TP_STATE_NOT_SET, TP_STATE_NOT_SET, MSG_TP_NOT_SET},
    {"Trace.EnablePoint", TP_STATE_DISABLED, TP_STATE_ON, MSG_TP_ALREADY_SET},
    {"Trace.DisablePoint", TP_STATE_ON, TP_STATE_DISABLED, MSG_TP_NOT_SET},
};

void _TraceChangePoint(CBreakpointWindow* p, I32 Id) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  const QString Name = ACTION_GetCommandName(Id);
  for (const TP_STATE_ROW& r : _aTPStates) {
    if (Name != QLatin1String(r.sName)) continue;
    TP t = p->GetTPByLocationText(ACTION_GetArg(Id));
    const bool Allowed =
        r.Required == TP_STATE_NOT_SET ? t.State != TP_STATE_NOT_SET : t.State == r.Required;
    if (!Allowed) return ACTION_SetResult(Id, _Msg(r.Refusal));
    t.State = r.NewState;
    if (r.NewState == TP_STATE_NOT_SET) return p->ClearTracepointsOnTarget({t});
    return p->SetTracepointsOnTarget({t});
  }
}

void _TraceClearAllPoints(CBreakpointWindow* p, I32 Id) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  ACTION_SetResult(Id, QString());
  p->ClearAllTracepointsOnTarget();
}

struct BPCMD_ROW {
  const char* sName; // command name
  BPCMD_FUNC pfBody; // its body
};
const BPCMD_ROW _aCommands[] = {
    {"Break.SetEx", _BreakSetEx},
    {"Break.SetOnSrcEx", _BreakSetOnSrcEx},
    {"Break.SetOnData", _BreakOnData},
    {"Break.ClearOnData", _BreakOnData},
    {"Break.EnableOnData", _BreakOnData},
    {"Break.DisableOnData", _BreakOnData},
    {"Break.SetOnSymbol", _BreakOnData},
    {"Break.ClearOnSymbol", _BreakOnData},
    {"Break.EnableOnSymbol", _BreakOnData},
    {"Break.DisableOnSymbol", _BreakOnData},
    {"Break.EditOnData", _BreakEditOnData},
    {"Break.EditOnSymbol", _BreakEditOnSymbol},
    {"Break.Edit", _BreakEdit},
    {"Break.SetVectorCatch", _BreakSetVectorCatch},
    {"Break.SetType", _BreakSetType},
    {"Break.SetCommand", _BreakSetCommand},
    {"Break.SetCmdOnAddr", _BreakSetCmdOnAddr},
    {"Trace.SetPoint", _TraceSetPoint},
    {"Trace.ClearPoint", _TraceChangePoint},
    {"Trace.EnablePoint", _TraceChangePoint},
    {"Trace.DisablePoint", _TraceChangePoint},
    {"Trace.ClearAllPoints", _TraceClearAllPoints},
};

} // namespace

bool CBreakpointWindow::_RunMoreCommand(I32 Id, const QString& Name) {
  for (const BPCMD_ROW& r : _aCommands) {
    if (Name != QLatin1String(r.sName)) continue;
    r.pfBody(GetInstance(), Id);
    return true;
  }
  return false;
}

QStringList CBreakpointWindow::_GetMoreCommandNames() {
  QStringList Names;
  for (const BPCMD_ROW& r : _aCommands)
    Names << QString::fromLatin1(r.sName);
  return Names;
}

// Steps: the arguments, their parse, the requested state, the working list, the job.
void CBreakpointWindow::RunDataBreakCommand(I32 Id) {
  const QStringList Args = ACTION_GetArgs(Id);
  if (Args.isEmpty()) return _SetError(Id, MSG_WRONG_PARAM_COUNT);
  CWatchpoint Parsed = WP_Default();
  const int Kind = WP_FromCommandArgs(Args, &Parsed);
  if (Kind < 0) return _SetError(Id, MSG_INVALID_PARAM, Args.value(-Kind - 1));
  const I32 State = _GetBreakActionBpState(Id);
  QList<CWatchpoint> List;
  if (State == BP_STATE_ON) {
    Parsed.State = BP_STATE_ON;
    List << Parsed;
  } else {
    for (CWatchpoint w : GetWPsMatching(Args)) {
      w.State = (U32)State;
      List << w;
    }
  }
  if (List.isEmpty()) return _SetError(Id, MSG_NO_MATCHING_BP);
  if (State == BP_STATE_OFF) return ClearWatchpointsOnTarget(List);
  if (State == BP_STATE_ON || State == BP_STATE_DISABLED) SetWatchpointsOnTarget(List);
}

void CBreakpointWindow::WriteVectorCatchAsync(U32 Mask) {
  VCModel.WriteVectorCatchAsync(Mask);
}

CBreakpoint CBreakpointWindow::GetBPByLocationTextExact(const QString& Text) {
  U64 Addr = 0;
  if (BPTEXT_ParseHex(Text.trimmed(), 64, &Addr)) return GetBPByAddr(Addr);
  QString Error;
  const CSrcLoc Loc = GetSrcLocFromText(Text, Error);
  return Loc.IsValid() ? GetBPBySrcLoc(Loc) : CBreakpoint();
}
