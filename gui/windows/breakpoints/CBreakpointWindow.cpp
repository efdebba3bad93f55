// The breakpoint window: the instance, its construction and the bodies of the Break commands on
// addresses and source lines.
#include "gui/windows/breakpoints/CBreakpointWindow.h"
#include "gui/windows/breakpoints/tprec.h"
#include "gui/windows/breakpoints/wprec.h"

#include "gui/framework/CSortFilter.h"
#include "gui/framework/viewdata.h"
#include "gui/widgets/CTreeView.h"

#include "core/log.h"
#include "core/msg.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "gui/windows/disassembly/CDisassemblyWindow.h"
#include "gui/windows/source/CSourceWindow.h"
#include "script/action.h"
#include "script/cmdwait.h"
#include "symbols/code.h"
#include "symbols/symdb.h"

namespace {

// Owns the pointer to the single breakpoint window and connects that window to the rest of the
// program. While the window exists, the source and disassembly windows, the view data and the
// script wait reach it through tables of plain functions, which the constructor installs and the
// destructor removes. A Break command enters at RunBreakCommand, is looked up by name and passes
// through a thin wrapper to _BreakOnSrc or _BreakOnAddr. These check the present state and then
// either request the change from the device or refuse it with a message in LastCommandText.
CBreakpointWindow* g_pInstance = nullptr;

// The Break commands whose bodies the window serves, by name.
struct BREAK_COMMAND_ROW {
  const char* sName;                                     // command name
  I64 (CBreakpointWindow::*pfAddrOrSrc)(const QString&); // body without a type
  bool SetWithType;                                      // body Break.Set / SetOnSrc with the type
  bool OnSrc;                                            // source-line form
};
// Rows with SetWithType have no body pointer, because the set bodies take a type as well.
// RunBreakCommand therefore has to test SetWithType before it calls through pfAddrOrSrc.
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

// Lets scripts wait until the breakpoint jobs handed to the device are completed.
bool _IsUpdating() {
  return CBreakpointWindow::GetPendingJobs() > 0;
}

I32 _SrcLocBPState(const CSrcLoc& Loc) {
  return CBreakpointWindow::GetInstance()->GetBPBySrcLoc(Loc).State;
}

I32 _AddrBPInLineState(const CSrcLoc& Loc) {
  return CBreakpointWindow::GetInstance()->GetAddrBPOnSrcLine(Loc).State;
}

// State and derived flag come from one lookup, so they describe the same record.
I32 _AddrBPState(U64 Addr, bool* pDerived) {
  const CBreakpoint b = CBreakpointWindow::GetInstance()->GetBPByAddr(Addr);
  *pDerived = b.IsDerived;
  return b.State;
}

// Gives the first tracepoint at the address, or the empty record when there is none.
TP _TPByAddr(U64 Addr) {
  for (const TP& t : CBreakpointWindow::GetInstance()->GetTPs()) {
    if (t.Addr == Addr) return t;
  }
  return TP_Empty();
}

TP _TPBySrcLoc(const CSrcLoc& Loc) {
  return CBreakpointWindow::GetInstance()->GetDataModel().GetTPBySrcLoc(Loc);
}

// The initialisers are positional and have to follow the member order of SRCWIN_BP_HOOKS. The
// windows are given the address of this table, so it needs static lifetime.
const SRCWIN_BP_HOOKS _BPHooks = {_SrcLocBPState, _AddrBPInLineState, _AddrBPState, _TPByAddr,
                                  _TPBySrcLoc};

QVariant _BPIcon(U64 Addr, bool BySrcLoc) {
  return CBreakpointWindow::GetInstance()->GetBPIcon(Addr, BySrcLoc);
}

// Returns the breakpoint's state and reports the tracepoint's through pTPState. That is written
// only when an enabled or disabled tracepoint is found, so the caller has to initialise it.
I32 _AddrStates(U64 Addr, I32* pTPState) {
  const CBreakpointWindow* p = CBreakpointWindow::GetInstance();
  for (const TP& t : p->GetTPs()) {
    if (t.Addr == Addr && (t.State == BP_STATE_ON || t.State == BP_STATE_DISABLED)) {
      *pTPState = t.State;
      break;
    }
  }
  const CBreakpoint b = p->GetBPByAddr(Addr);
  // The address is compared again, so a record for another address, such as an empty one, reads as
  // BP_STATE_OFF.
  return b.Addr == Addr ? b.State : BP_STATE_OFF;
}

// The view's breakpoint-change detection, once per device notice.
void _RefreshIfChanged() {
  CBreakpointWindow::GetInstance()->RefreshIfChanged();
}

const VIEW_BP_MARK_READERS _BPMarks = {_BPIcon, _AddrStates, _RefreshIfChanged};

QString _Msg(MSG_ID Id) {
  char ac[MSG_TEXT_SIZE];
  // fromUtf8 copies the text, so the result outlives the local buffer.
  return QString::fromUtf8(MSG_FormatPlain(Id, ac, sizeof(ac)));
}

} // namespace

CSrcLoc CBreakpointWindow::LastSelectedSrcLoc;

CBreakpointWindow* CBreakpointWindow::GetInstance(QWidget* pParent) {
  // g_pInstance is assigned after the constructor returns. Code that the constructor runs must not
  // call GetInstance, or it would start building a second window.
  if (g_pInstance == nullptr) g_pInstance = new CBreakpointWindow(pParent);
  return g_pInstance;
}

CBreakpointWindow* CBreakpointWindow::GetIfCreated() {
  return g_pInstance;
}

// Steps: the base with the window's name, the form with its panes and actions, the slots, the
// settings, the actions' state.
CBreakpointWindow::CBreakpointWindow(QWidget* pParent)
    : CModelViewWindow(pParent, QStringLiteral("Break & Tracepoints")) {
  WP_RegisterMetaTypes();
  CurrentWP = WP_Default();
  // ~0ULL marks "no address", the same value _BreakOnAddr tests for; 0 could be a real address.
  CurrentTP.Addr = ~0ULL;
  _InitWindow();
  _ConnectActions();
  _LoadSettings();
  // The callbacks are installed once the form and settings are ready, because other windows may
  // query the breakpoints through them from then on.
  CMDWAIT_SetBpWinIsUpdatingFunc(_IsUpdating);
  CSourceWindow::SetBPHooks(&_BPHooks);
  CDisassemblyWindow::SetBPHooks(&_BPHooks);
  CViewData::SetBPMarkReaders(&_BPMarks);
  UpdateActions();
}

// The models are members: the views let go of them before they go.
CBreakpointWindow::~CBreakpointWindow() {
  // Comes first, while the widgets and models that hold the settings still exist.
  _SaveSettings();
  // The callbacks go through GetInstance, which would create a new window once g_pInstance is
  // null, so they are removed before the pointer is cleared.
  CMDWAIT_SetBpWinIsUpdatingFunc(nullptr);
  CSourceWindow::SetBPHooks(nullptr);
  CDisassemblyWindow::SetBPHooks(nullptr);
  CViewData::SetBPMarkReaders(nullptr);
  if (GetProxy() != nullptr) GetProxy()->setSourceModel(nullptr);
  m_pVCView->setModel(nullptr);
  if (g_pInstance == this) g_pInstance = nullptr;
}

// A refresh of the store and the side bars without the view's state (the device's events).
void CBreakpointWindow::Refresh() {
  // The store is refreshed before the change is announced, so that readers of the marks find the
  // new state.
  BPModel.Refresh(CDevice::GetIfCreated());
  CViewData::GetInstance()->NoteBreakpointsChanged();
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
  // An unresolved location leaves the parser's message in LastCommandText. The result is 0 for set
  // and enable, and -1 for clear and disable.
  if (!Loc.IsValid()) return State == BP_STATE_ON ? 0 : -1;
  const CBreakpoint b = GetBPBySrcLoc(Loc);
  if (State == BP_STATE_ON && SkipWhenSet) {
    // Type "any" is satisfied by whatever is set. With a hardware breakpoint present, setting with
    // "any" or BP_TYPE_HARD is refused, while BP_TYPE_SOFT sets it again with the new type.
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
  // Enabling requires a disabled breakpoint and disabling an enabled one, so repeating either
  // command is refused.
  const I32 Needed = State == BP_STATE_ON ? BP_STATE_DISABLED : BP_STATE_ON;
  if (b.State != Needed) {
    LastCommandText = _Msg(State == BP_STATE_ON ? MSG_BP_NOT_DISABLED : MSG_BP_NOT_SET);
    return -1;
  }
  SetBPOnSrcLoc(Loc, State, b.PermittedImpl);
  return 0;
}

// The address counterpart of _BreakOnSrc, with the same four uses. In addition it refuses to clear
// derived breakpoints and prepares the instruction text before setting.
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
    // Tested before the state, so a derived breakpoint gets its own message and no clear job is
    // scheduled for it.
    if (b.IsDerived) {
      LastCommandText = _Msg(MSG_DERIVED_BP_CLEAR);
      return -1;
    }
    if (b.State == BP_STATE_OFF) {
      LastCommandText = _Msg(MSG_BP_NOT_SET);
      return -1;
    }
    // The job is zeroed, so the fields not set here are 0. The result 0 below means the job was
    // handed over; its completion shows in the pending count.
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

// The final true tells setting apart from enabling, since both ask for BP_STATE_ON.
I64 CBreakpointWindow::BreakSet(const QString& Text, I32 Type) {
  return _BreakOnAddr(Text, BP_STATE_ON, Type, true);
}

I64 CBreakpointWindow::BreakClear(const QString& Text) {
  return _BreakOnAddr(Text, BP_STATE_OFF, BP_TYPE_ANY, false);
}

// With SkipWhenSet false the breakpoint has to exist and be disabled; nothing new is created.
// BP_TYPE_ANY is a filler here.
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
  // Existing text ends the work early, so repeated sets at one address do not analyse it again.
  if (CODE_HasInstText(Addr)) return;
  // A negative result means no function could be analysed at the address, and the single
  // instruction is analysed instead.
  if (CODE_AnalyzeFunc(Addr) < 0) CODE_AnalyzeInst(Addr);
}

QStringList CBreakpointWindow::GetBreakCommandNames() {
  QStringList Names;
  for (const BREAK_COMMAND_ROW& r : _aBreakCommands)
    Names << QString::fromLatin1(r.sName);
  // Joins this table's names with those _RunMoreCommand serves, matching the two places
  // RunBreakCommand looks.
  return Names + _GetMoreCommandNames();
}

void CBreakpointWindow::RunBreakCommand(I32 Id) {
  const QString Name = ACTION_GetCommandName(Id);
  CBreakpointWindow* p = GetInstance();
  for (const BREAK_COMMAND_ROW& r : _aBreakCommands) {
    if (Name != QLatin1String(r.sName)) continue;
    // Clears the result text first, so a command that succeeds leaves it empty.
    ACTION_SetResult(Id, QString());
    const QString Arg = ACTION_GetArg(Id);
    // The type is read at each run, so a change of the variable applies from the next set command
    // on.
    const I32 Type = (I32)SYSVAR_GetInt(VAR_BREAKPOINT_TYPE);
    I64 Result = 0;
    if (r.SetWithType) {
      Result = r.OnSrc ? p->BreakSetOnSrc(Arg, Type) : p->BreakSet(Arg, Type);
    } else {
      Result = (p->*r.pfAddrOrSrc)(Arg);
    }
    // A message from the body replaces the empty text; the number is reported in either case.
    if (!p->LastCommandText.isEmpty()) ACTION_SetResult(Id, p->LastCommandText);
    ACTION_SetResultValue(Id, Result);
    return;
  }
  // Reached when no row of the table has the name.
  _RunMoreCommand(Id, Name);
}
