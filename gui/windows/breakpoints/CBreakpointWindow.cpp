// The breakpoint window shell: the instance, its actions, selections from other windows, the
// refresh, and the bodies of the Break commands on addresses and source lines.
#include "gui/windows/breakpoints/CBreakpointWindow.h"
#include "gui/windows/breakpoints/wprec.h"

#include <QAction>

#include "core/log.h"
#include "core/msg.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "gui/framework/actionrow.h"
#include "gui/windows/source/CSourceWindow.h"
#include "script/action.h"
#include "script/cmdwait.h"
#include "symbols/code.h"
#include "symbols/symdb.h"

namespace {

CBreakpointWindow* g_pInstance = nullptr;

// The command ids the action slots run.
enum : int {
  CMD_BREAK_SET_ON_SRC = 188,
};

// Actions 368 to 371: how they are made (the action table gives their texts and keys) and
// the slot their trigger runs.
struct BPWIN_ACTION {
  int Id;                              // action id
  FORM_ACTION_ROW Row;                 // object name the action table binds
  void (CBreakpointWindow::*pfSlot)(); // what a trigger runs
};
const BPWIN_ACTION _aActions[] = {
    {BPWIN_ACTION_SET,
     {"actionBPSet", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false, false, true},
     &CBreakpointWindow::OnActionSetTriggeredBP},
    {BPWIN_ACTION_CLEAR,
     {"actionBPClear", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false, false, true},
     &CBreakpointWindow::OnActionClearTriggeredBP},
    {BPWIN_ACTION_ENABLE,
     {"actionBPEnable", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false, false, true},
     &CBreakpointWindow::OnActionEnableTriggeredBP},
    {BPWIN_ACTION_DISABLE,
     {"actionBPDisable", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false, false, true},
     &CBreakpointWindow::OnActionDisableTriggeredBP},
};

// The Break commands whose bodies the window serves, by name.
struct BREAK_COMMAND_ROW {
  const char* sName;                                     // command name
  I64 (CBreakpointWindow::*pfAddrOrSrc)(const QString&); // body without a type
  bool SetWithType;                                      // body Break.Set / SetOnSrc with the type
  bool OnSrc;                                            // source-line form
};
const BREAK_COMMAND_ROW _aBreakCommands[] = {
    {"Break.Set", nullptr, true, false},
    {"Break.Clear", &CBreakpointWindow::BreakClear, false, false},
    {"Break.Enable", &CBreakpointWindow::BreakEnable, false, false},
    {"Break.Disable", &CBreakpointWindow::BreakDisable, false, false},
    {"Break.SetOnSrc", nullptr, true, true},
    {"Break.ClearOnSrc", &CBreakpointWindow::BreakClearOnSrc, false, true},
    {"Break.EnableOnSrc", &CBreakpointWindow::BreakEnableOnSrc, false, true},
    {"Break.DisableOnSrc", &CBreakpointWindow::BreakDisableOnSrc, false, true},
};

bool _IsUpdating() {
  return CBreakpointWindow::GetPendingJobs() > 0;
}

I32 _SrcLocBPState(const CSrcLoc& Loc) {
  return CBreakpointWindow::GetInstance()->GetBPBySrcLoc(Loc).State;
}

I32 _AddrBPInLineState(const CSrcLoc& Loc) {
  return CBreakpointWindow::GetInstance()->GetAddrBPOnSrcLine(Loc).State;
}

I32 _AddrBPState(U64 Addr, bool* pDerived) {
  const CBreakpoint b = CBreakpointWindow::GetInstance()->GetBPByAddr(Addr);
  *pDerived = b.IsDerived;
  return b.State;
}

const SRCWIN_BP_HOOKS _BPHooks = {_SrcLocBPState, _AddrBPInLineState, _AddrBPState};

QString _Msg(MSG_ID Id) {
  char ac[MSG_TEXT_SIZE];
  return QString::fromUtf8(MSG_FormatPlain(Id, ac, sizeof(ac)));
}

} // namespace

CSrcLoc CBreakpointWindow::LastSelectedSrcLoc;

CBreakpointWindow* CBreakpointWindow::GetInstance(QWidget* pParent) {
  if (g_pInstance == nullptr) g_pInstance = new CBreakpointWindow(pParent);
  return g_pInstance;
}

CBreakpointWindow* CBreakpointWindow::GetIfCreated() {
  return g_pInstance;
}

CBreakpointWindow::CBreakpointWindow(QWidget* pParent)
    : CModelViewWindow(pParent, QStringLiteral("Break & Tracepoints")) {
  setObjectName(QStringLiteral("BreakpointWindow"));
  WP_RegisterMetaTypes();
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  CurrentWP.State = BP_STATE_UNKNOWN;
  CurrentWP.ValueMask = ~0ULL;
  CurrentTP.Addr = ~0ULL;
  _InitActions();
  CMDWAIT_SetBpWinIsUpdatingFunc(_IsUpdating);
  CSourceWindow::SetBPHooks(&_BPHooks);
}

CBreakpointWindow::~CBreakpointWindow() {
  CMDWAIT_SetBpWinIsUpdatingFunc(nullptr);
  CSourceWindow::SetBPHooks(nullptr);
  if (g_pInstance == this) g_pInstance = nullptr;
}

void CBreakpointWindow::_InitActions() {
  for (int i = 0; i < 4; i++) {
    QAction* pAction = ACTIONROW_Make(this, _aActions[i].Row);
    connect(pAction, &QAction::triggered, this, _aActions[i].pfSlot);
    m_apActions[i] = pAction;
  }
  ACTION_LinkWidgetActions(this);
}

void CBreakpointWindow::Refresh() {
  BPModel.Refresh(CDevice::GetIfCreated());
  CSourceWindow* pSource = CSourceWindow::GetIfCreated();
  if (pSource != nullptr) {
    pSource->UpdateSidebarRowAddrs();
    pSource->UpdateSidebarIcons();
  }
  UpdateActions();
}

void CBreakpointWindow::Update(U64, U8) {
  Refresh();
  VCModel.Update();
}

// Set and clear apply to the current breakpoint by its state; enable and disable to one that
// is disabled or on.
void CBreakpointWindow::UpdateActions() {
  CModelViewWindow::UpdateActions();
  const bool Holds = CurrentBP.HoldsSomething();
  const I32 S = CurrentBP.State;
  const bool aEnabled[4] = {Holds && S != BP_STATE_ON, Holds && S != BP_STATE_OFF,
                            Holds && (S == BP_STATE_DISABLED || S == BP_STATE_MIXED),
                            Holds && (S == BP_STATE_ON || S == BP_STATE_MIXED)};
  for (int i = 0; i < 4; i++) {
    m_apActions[i]->setEnabled(aEnabled[i]);
  }
}

//
// Selections
//

void CBreakpointWindow::OnSrcLocSelected(CSrcLoc Loc, int) {
  LastSelectedSrcLoc = Loc;
  CSourceWindow* pSource = CSourceWindow::GetIfCreated();
  const bool Modified = pSource != nullptr && pSource->IsDocumentModified(Loc.FileNo);
  if (!ELF_SrcLocHasCode(Loc) && !Modified) {
    const CSrcLoc Next = _MoveToLineWithCode(Loc);
    if (Next.IsValid()) Loc = Next;
  }
  _SelectSrcLoc(Loc);
  UpdateActions();
}

void CBreakpointWindow::OnInstSelected(U64 Addr) {
  _SelectInst(Addr);
  UpdateActions();
}

void CBreakpointWindow::_SelectSrcLoc(const CSrcLoc& Loc) {
  CurrentWP = {};
  CurrentWP.State = BP_STATE_UNKNOWN;
  CurrentWP.ValueMask = ~0ULL;
  CurrentTP = {};
  CurrentTP.Addr = ELF_GetSrcLocAddr(Loc);
  CurrentBP = GetBPBySrcLoc(Loc);
  if (!CurrentBP.HoldsSomething()) CurrentBP = CBreakpoint(Loc);
}

void CBreakpointWindow::_SelectInst(U64 Addr) {
  CurrentWP = {};
  CurrentWP.State = BP_STATE_UNKNOWN;
  CurrentWP.ValueMask = ~0ULL;
  CurrentTP = {};
  CurrentTP.Addr = Addr;
  CurrentBP = GetBPByAddr(Addr);
  if (!CurrentBP.HoldsSomething()) CurrentBP = CBreakpoint(Addr, BP_STATE_OFF, BP_TYPE_ANY);
}

QString CBreakpointWindow::_GetLocationText(const CBreakpoint& BP) const {
  if (BP.Loc.IsValid()) {
    const QString Path = BP.Loc.GetFilePath();
    return QStringLiteral("%1:%2")
        .arg(Path.isEmpty() ? QString::number(BP.Loc.FileNo) : Path)
        .arg(BP.Loc.Line);
  }
  return QStringLiteral("0x%1")
      .arg(BP.Addr, 0, 16)
      .toUpper()
      .replace(QLatin1String("0X"), QLatin1String("0x"));
}

//
// Action slots
//

void CBreakpointWindow::OnActionSetTriggeredBP() {
  if (!ACTION_IsEnabled(BPWIN_ACTION_SET)) return;
  const QString Text = _GetLocationText(CurrentBP);
  if (!CurrentBP.Loc.IsValid()) {
    ACTION_Execute(ACTION_FindByCommandName(QStringLiteral("Break.Set")), Text);
    return;
  }
  const CSrcLoc& l = CurrentBP.Loc;
  if (l.FileNo != LastSelectedSrcLoc.FileNo || l.Line != LastSelectedSrcLoc.Line) {
    LOG_Info(QStringLiteral("Cannot set breakpoint on source location \"%1\". Setting breakpoint "
                            "on next code line \"%2\" instead.")
                 .arg(LastSelectedSrcLoc.ToString(), l.ToString()));
  }
  ACTION_Execute(CMD_BREAK_SET_ON_SRC, Text);
}

void CBreakpointWindow::OnActionClearTriggeredBP() {
  if (!ACTION_IsEnabled(BPWIN_ACTION_CLEAR)) return;
  const bool OnSrc = CurrentBP.Loc.IsValid();
  ACTION_Execute(ACTION_FindByCommandName(OnSrc ? QStringLiteral("Break.ClearOnSrc")
                                                : QStringLiteral("Break.Clear")),
                 _GetLocationText(CurrentBP));
  UpdateActions();
}

void CBreakpointWindow::OnActionEnableTriggeredBP() {
  const bool OnSrc = CurrentBP.Loc.IsValid();
  ACTION_Execute(ACTION_FindByCommandName(OnSrc ? QStringLiteral("Break.EnableOnSrc")
                                                : QStringLiteral("Break.Enable")),
                 _GetLocationText(CurrentBP));
  UpdateActions();
}

void CBreakpointWindow::OnActionDisableTriggeredBP() {
  const bool OnSrc = CurrentBP.Loc.IsValid();
  ACTION_Execute(ACTION_FindByCommandName(OnSrc ? QStringLiteral("Break.DisableOnSrc")
                                                : QStringLiteral("Break.Disable")),
                 _GetLocationText(CurrentBP));
  UpdateActions();
}

//
// Break command bodies. LastCommandText gets the message of a refusal, empty on success.
//

I64 CBreakpointWindow::_BreakOnSrc(const QString& Text, I32 State, I32 Type, bool SkipWhenSet) {
  LastCommandText.clear();
  QString Error;
  const CSrcLoc Loc = GetSrcLocFromText(Text, Error);
  LastCommandText = Error;
  if (!Loc.IsValid()) return State == BP_STATE_ON ? 0 : -1;
  const CBreakpoint b = GetBPBySrcLoc(Loc);
  if (State == BP_STATE_ON && SkipWhenSet) {
    if (b.State == BP_STATE_ON && (Type == BP_TYPE_ANY || b.PermittedImpl == Type)) {
      LastCommandText = _Msg(MSG_BP_ALREADY_SET);
      return -1;
    }
    SetBPOnSrcLoc(Loc, BP_STATE_ON, Type);
    return 0;
  }
  if (State == BP_STATE_OFF) {
    if (b.State == BP_STATE_OFF) {
      LastCommandText = _Msg(MSG_BP_NOT_SET);
      return -1;
    }
    ClearBPOnSrcLoc(Loc);
    return 0;
  }
  const I32 Needed = State == BP_STATE_ON ? BP_STATE_DISABLED : BP_STATE_ON;
  if (b.State != Needed) {
    LastCommandText = _Msg(State == BP_STATE_ON ? MSG_BP_NOT_DISABLED : MSG_BP_NOT_SET);
    return -1;
  }
  SetBPOnSrcLoc(Loc, State, b.PermittedImpl);
  return 0;
}

I64 CBreakpointWindow::_BreakOnAddr(const QString& Text, I32 State, I32 Type, bool SkipWhenSet) {
  LastCommandText.clear();
  const U64 Addr = GetAddrFromText(Text);
  if (Addr == ~0ULL) {
    LastCommandText = _Msg(MSG_INVALID_PARAM);
    return -1;
  }
  if (State == BP_STATE_ON && SkipWhenSet) _PrepareInstCache(Addr);
  const CBreakpoint b = GetBPByAddr(Addr);
  if (State == BP_STATE_ON && SkipWhenSet) {
    if (b.State == BP_STATE_ON && (Type == BP_TYPE_ANY || b.PermittedImpl == Type)) {
      LastCommandText = _Msg(MSG_BP_ALREADY_SET);
      return -1;
    }
    _SetAddrBP(Addr, BP_STATE_ON, Type);
    return 0;
  }
  if (State == BP_STATE_OFF) {
    if (b.IsDerived) {
      LastCommandText = _Msg(MSG_DERIVED_BP_CLEAR);
      return -1;
    }
    if (b.State == BP_STATE_OFF) {
      LastCommandText = _Msg(MSG_BP_NOT_SET);
      return -1;
    }
    DEVICE_JOB Job = {};
    Job.JobType = JT_CLEAR_BP;
    Job.Para0 = Addr;
    _Schedule(&Job);
    return 0;
  }
  const I32 Needed = State == BP_STATE_ON ? BP_STATE_DISABLED : BP_STATE_ON;
  if (b.State != Needed) {
    LastCommandText = _Msg(State == BP_STATE_ON ? MSG_BP_NOT_DISABLED : MSG_BP_NOT_SET);
    return -1;
  }
  _SetAddrBP(Addr, State, b.PermittedImpl);
  return 0;
}

I64 CBreakpointWindow::BreakSet(const QString& Text, I32 Type) {
  return _BreakOnAddr(Text, BP_STATE_ON, Type, true);
}

I64 CBreakpointWindow::BreakClear(const QString& Text) {
  return _BreakOnAddr(Text, BP_STATE_OFF, BP_TYPE_ANY, false);
}

I64 CBreakpointWindow::BreakEnable(const QString& Text) {
  return _BreakOnAddr(Text, BP_STATE_ON, BP_TYPE_ANY, false);
}

I64 CBreakpointWindow::BreakDisable(const QString& Text) {
  return _BreakOnAddr(Text, BP_STATE_DISABLED, BP_TYPE_ANY, false);
}

I64 CBreakpointWindow::BreakSetOnSrc(const QString& Text, I32 Type) {
  return _BreakOnSrc(Text, BP_STATE_ON, Type, true);
}

I64 CBreakpointWindow::BreakClearOnSrc(const QString& Text) {
  return _BreakOnSrc(Text, BP_STATE_OFF, BP_TYPE_ANY, false);
}

I64 CBreakpointWindow::BreakEnableOnSrc(const QString& Text) {
  return _BreakOnSrc(Text, BP_STATE_ON, BP_TYPE_ANY, false);
}

I64 CBreakpointWindow::BreakDisableOnSrc(const QString& Text) {
  return _BreakOnSrc(Text, BP_STATE_DISABLED, BP_TYPE_ANY, false);
}

// The disassembly of the function that holds the address, or of its one instruction outside
// any function, so that the breakpoint's row shows its instruction.
void CBreakpointWindow::_PrepareInstCache(U64 Addr) {
  if (CODE_HasInstText(Addr)) return;
  if (CODE_AnalyzeFunc(Addr) < 0) CODE_AnalyzeInst(Addr);
}

QStringList CBreakpointWindow::GetBreakCommandNames() {
  QStringList Names;
  for (const BREAK_COMMAND_ROW& r : _aBreakCommands)
    Names << QString::fromLatin1(r.sName);
  return Names + _GetMoreCommandNames();
}

void CBreakpointWindow::RunBreakCommand(I32 Id) {
  const QString Name = ACTION_GetCommandName(Id);
  CBreakpointWindow* p = GetInstance();
  for (const BREAK_COMMAND_ROW& r : _aBreakCommands) {
    if (Name != QLatin1String(r.sName)) continue;
    ACTION_SetResult(Id, QString());
    const QString Arg = ACTION_GetArg(Id);
    const I32 Type = (I32)SYSVAR_GetInt(VAR_BREAKPOINT_TYPE);
    I64 Result = 0;
    if (r.SetWithType) {
      Result = r.OnSrc ? p->BreakSetOnSrc(Arg, Type) : p->BreakSet(Arg, Type);
    } else {
      Result = (p->*r.pfAddrOrSrc)(Arg);
    }
    if (!p->LastCommandText.isEmpty()) ACTION_SetResult(Id, p->LastCommandText);
    ACTION_SetResultValue(Id, Result);
    return;
  }
  _RunMoreCommand(Id, Name);
}
