// The debug session commands (Debug.Start to Debug.IsHalted), the connect, disconnect, reset
// and resume routines they share with the session reactions, the project-script hook runners
// and the core support plug-in selection.
#include <QAction>
#include <QMutexLocker>
#include <QToolButton>

#include "app/CMainWindow.h"
#include "app/CMainWindow_session_priv.h"
#include "app/cmdframe.h"
#include "core/coreif.h"
#include "core/const.h"
#include "core/log.h"
#include "core/sysvar.h"
#include "core/qutil.h"
#include "device/CDevice.h"
#include "device/corehost.h"
#include "device/devjob.h"
#include "device/devrun.h"
#include "device/devsession.h"
#include "device/instcache.h"
#include "device/targettogui.h"
#include "gui/widgets/CMessageBox.h"
#include "gui/widgets/CStatusBar.h"
#include "gui/windows/disassembly/CDisassemblyWindow.h"
#include "gui/windows/source/CSourceWindow.h"
#include "gui/windows/terminal/CTerminalWindow.h"
#include "plugins/osplugin.h"
#include "project/CProject.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/projscript.h"
#include "symbols/symdb.h"
#include "values/CExpression.h"

namespace {

// Command ids of the debug session commands, in the order of the command table.
enum : int {
  ID_DEBUG_START = ACTION_ID("Debug.Start"),
  ID_DEBUG_STOP = ACTION_ID("Debug.Stop"),
  ID_DEBUG_CONNECT = ACTION_ID("Debug.Connect"),
  ID_DEBUG_DISCONNECT = ACTION_ID("Debug.Disconnect"),
  ID_DEBUG_DOWNLOAD = ACTION_ID("Debug.Download"),
  ID_DEBUG_CONTINUE = ACTION_ID("Debug.Continue"),
  ID_DEBUG_HALT = ACTION_ID("Debug.Halt"),
  ID_DEBUG_RESET = ACTION_ID("Debug.Reset"),
  ID_DEBUG_STEP_INTO = ACTION_ID("Debug.StepInto"),
  ID_DEBUG_STEP_OVER = ACTION_ID("Debug.StepOver"),
  ID_DEBUG_STEP_OUT = ACTION_ID("Debug.StepOut"),
  ID_DEBUG_SET_NEXT_PC = ACTION_ID("Debug.SetNextPC"),
  ID_DEBUG_SET_NEXT_STMNT = ACTION_ID("Debug.SetNextStatement"),
  ID_DEBUG_RUN_TO = ACTION_ID("Debug.RunTo"),
  ID_DEBUG_SET_RESET_MODE = ACTION_ID("Debug.SetResetMode"),
  ID_DEBUG_SET_CONNECT_MODE = ACTION_ID("Debug.SetConnectMode"),
  ID_DEBUG_READ_INTO_INST_CACHE = ACTION_ID("Debug.ReadIntoInstCache"),
  ID_DEBUG_IS_HALTED = ACTION_ID("Debug.IsHalted"),
};
static_assert(ID_DEBUG_IS_HALTED == 56, "ids of the command table");

// The guards of each command. Columns: id, guards.
struct DEBUG_GUARD_ROW {
  int Id;
  U32 Guards;
};
const DEBUG_GUARD_ROW _aGuards[] = {
    {ID_DEBUG_START, CMDFRAME_NEED_DISCONNECTED},
    {ID_DEBUG_STOP, CMDFRAME_NEED_CONNECTED},
    {ID_DEBUG_CONNECT, CMDFRAME_NEED_DISCONNECTED},
    {ID_DEBUG_DISCONNECT, CMDFRAME_NEED_CONNECTED},
    {ID_DEBUG_DOWNLOAD, CMDFRAME_NEED_CONNECTED},
    {ID_DEBUG_CONTINUE, CMDFRAME_NEED_CONNECTED | CMDFRAME_NEED_HALTED},
    {ID_DEBUG_HALT, 0},
    {ID_DEBUG_RESET, CMDFRAME_NEED_CONNECTED},
    {ID_DEBUG_STEP_INTO, CMDFRAME_NEED_CONNECTED | CMDFRAME_NEED_HALTED | CMDFRAME_NEED_NO_STEP |
                             CMDFRAME_MARK_REFUSAL},
    {ID_DEBUG_STEP_OVER, CMDFRAME_NEED_CONNECTED | CMDFRAME_NEED_HALTED | CMDFRAME_NEED_NO_STEP |
                             CMDFRAME_MARK_REFUSAL},
    {ID_DEBUG_STEP_OUT, CMDFRAME_NEED_CONNECTED | CMDFRAME_NEED_HALTED},
    {ID_DEBUG_SET_NEXT_PC, CMDFRAME_NEED_CONNECTED},
    {ID_DEBUG_SET_NEXT_STMNT, CMDFRAME_NEED_CONNECTED},
    {ID_DEBUG_RUN_TO, CMDFRAME_NEED_CONNECTED},
    {ID_DEBUG_SET_RESET_MODE, 0},
    {ID_DEBUG_SET_CONNECT_MODE, 0},
    {ID_DEBUG_READ_INTO_INST_CACHE, 0},
    {ID_DEBUG_IS_HALTED, 0},
};

// Argument count and guards of a debug command; false when the slot ends.
bool _Enter(int Id, bool CheckCount = true) {
  if (CheckCount && !ACTION_CheckArgCount(Id, -1)) return false;
  for (const DEBUG_GUARD_ROW& Row : _aGuards) {
    if (Row.Id == Id) return CMDFRAME_CheckGuards(Id, Row.Guards, MAINWIN_Device());
  }
  return true;
}

// "Scheduling job failed" for a refused job; whether it was queued.
bool _Queued(int Id, I32 Result) {
  if (Result == 0) return true;
  CMDFRAME_SetError(Id, MSG_JOB_SCHEDULE_FAILED);
  return false;
}

// The mode whose menu entry sent the signal; -1 for another sender.
int _ModeIndex(const MAINWIN_MODE_ROW* paModes, QObject* pSender) {
  for (int i = 0; pSender != nullptr && i < MAINWIN_NUM_MODES; i++) {
    if (pSender->objectName() == QLatin1String(paModes[i].sAction)) return paModes[i].Mode;
  }
  return -1;
}

const int _CONNECT_HEARD_MS = 5000; // longest wait for a connection's own completion

// A command issued once the device has connected, but before the main window has heard of the
// connection (a script or a test that goes on at once), hears of it first: the connection's
// reaction (the attached flag, the start-up flags, the attach's halt) then runs before the
// command sets the session's state, not after it, over it.
void _HearTheConnection(CDevice* pDevice) {
  if (SYSVAR_GetInt(VAR_CONNECTED) != 0) return;
  TargetToGUI_WaitFor([pDevice] { return !pDevice->IsJobExecuting(JT_CONNECT); }, _CONNECT_HEARD_MS,
                      TARGETTOGUI_BATCH);
  TargetToGUI_DrainEvents();
}

} // namespace

//
// Hook runners
//

int CMainWindow::_ExecScriptHook(int HookId) {
  const QString Name = PROJSCRIPT_GetHookName(HookId);
  if (DEVSESSION_IsAppExiting()) {
    LOG_Warning("Not executing script function: " + Name + ". Project is about to close");
    return -1;
  }
  LOG_FileOnly("Executing script function: " + Name);
  CProject* pProject = CProject::GetInstance();
  const int r = PROJSCRIPT_CallHook(HookId);
  if (PROJSCRIPT_HasError()) pProject->ReportScriptFailure();
  return r;
}

int CMainWindow::_ExecScriptFunc(const QString& FuncName) {
  if (DEVSESSION_IsAppExiting()) {
    LOG_Warning("Not executing script function: " + FuncName + ". Project is about to close");
    return -1;
  }
  LOG_FileOnly("Executing script function: " + FuncName);
  CProject* pProject = CProject::GetInstance();
  const int r = PROJSCRIPT_CallFunc(FuncName, (I32)Util::HashStr(FuncName));
  if (PROJSCRIPT_HasError()) pProject->ReportScriptFailure();
  return r;
}

//
// Routines
//

void CMainWindow::_Connect(int ConnectMode) {
  CDevice* pDevice = MAINWIN_Device();
  if (pDevice == nullptr || pDevice->IsConnected()) return;
  MAINWIN_SetStatus(MSG_CONNECTING);
  _ExecScriptHook(HOOK_BEFORE_TARGET_CONNECT);
  if (!PROJSCRIPT_IsHookDefined(HOOK_TARGET_CONNECT)) {
    pDevice->ConnectAsync(ConnectMode);
    return;
  }
  pDevice->SetSuppressCompletion(JT_CONNECT, true);
  _ExecScriptHook(HOOK_TARGET_CONNECT);
  pDevice->SetSuppressCompletion(JT_CONNECT, false);
  pDevice->NotifyConnectDone(SYSVAR_GetInt(VAR_CONNECT_MODE));
}

void CMainWindow::_Disconnect() {
  CDevice* pDevice = MAINWIN_Device();
  if (pDevice == nullptr || !pDevice->IsConnected()) return;
  MAINWIN_NotifyCorePlugin(NOTIFY_BEFORE_DISCONNECT, HOOK_BEFORE_TARGET_DISCONNECT);
  _ExecScriptHook(HOOK_BEFORE_TARGET_DISCONNECT);
  OSPLUGIN_OnDebugEnd(); // the next session's first halt starts the RTOS plug-in's view again
  TargetToGUI_PostAboutToDisconnect();
  DEVICE_JOB Job = {};
  Job.JobType = JT_DISCONNECT;
  if (pDevice->ScheduleJob(&Job, CDevice::PRIO_DEFAULT) != 0)
    CMDFRAME_SetError(m_DisconnectCommandId, MSG_JOB_SCHEDULE_FAILED);
}

void CMainWindow::_Reset(int ResetMode) {
  CDevice* pDevice = MAINWIN_Device();
  if (pDevice == nullptr || !pDevice->IsConnected()) return;
  // The reset's run to the break-at symbol sets its hidden breakpoint only in a session that is
  // not marked as attached; a connection heard after the reset would mark it so.
  _HearTheConnection(pDevice);
  if (!pDevice->IsConnected()) return;
  MAINWIN_SetStatus(MSG_RESETTING_DEVICE);
  SYSVAR_SetInt(VAR_RUN_TO_SYMBOL_DONE, 0);
  SYSVAR_SetInt(VAR_INITIAL_PROGRAM_OP_COMPLETE, 0);
  SYSVAR_SetInt(VAR_STARTUP_COMPLETE, 0);
  SYSVAR_SetInt(VAR_FLAG_ATTACHED, 0);
  DEVSESSION_SetStartupComplete(0);
  // A semihosting read waiting for terminal input ends unanswered: the reset leaves it.
  if (CTerminalWindow* pTerminal = CTerminalWindow::GetIfCreated()) pTerminal->EndWaitForInput();
  _ExecScriptHook(HOOK_BEFORE_TARGET_RESET);
  if (!PROJSCRIPT_IsHookDefined(HOOK_TARGET_RESET)) {
    pDevice->ResetAsync(ResetMode);
    return;
  }
  pDevice->SetSuppressCompletion(JT_RESET, true);
  pDevice->SetSuppressCompletion(JT_HALT, true);
  _ExecScriptHook(HOOK_TARGET_RESET);
  pDevice->SetSuppressCompletion(JT_RESET, false);
  pDevice->SetSuppressCompletion(JT_HALT, false);
  pDevice->NotifyResetDone(ResetMode == RM_RESET_ONLY ? (I64)RM_RESET_ONLY
                                                      : SYSVAR_GetInt(VAR_RESET_MODE));
}

//
// Mode changes
//

void CMainWindow::OnSysVarResetModeChanged(int Mode) {
  if (Mode < 0 || Mode > 2) return;
  if (SYSVAR_GetInt(VAR_RESET_MODE) != Mode) SYSVAR_SetInt(VAR_RESET_MODE, Mode);
  _ShowSplitMode(false, Mode);
}

void CMainWindow::OnSysVarConnectModeChanged(int Mode) {
  if (Mode < 0 || Mode > 2) return;
  if (SYSVAR_GetInt(VAR_CONNECT_MODE) != Mode) SYSVAR_SetInt(VAR_CONNECT_MODE, Mode);
  _ShowSplitMode(true, Mode);
}

//
// Break-at and start-up addresses, memory zone check
//

// "main" first as the program's main function; else an expression's memory address.
static U64 _ResolveSymbolText(const QString& Text, bool MainFirst) {
  if (Text.isEmpty()) return ~0ULL;
  QMutexLocker Lock(&ELF_Mutex());
  if (MainFirst && Text == QLatin1String("main")) {
    const ELF_SYM_HANDLE hMain = ELF_GetMainFunc();
    const U64 Addr = hMain != 0 ? ELF_GetSymAddr(hMain, false) : ~0ULL;
    if (Addr != ~0ULL) return Addr;
  }
  return CExpression::EvaluateText(Text, CSrcLoc()).GetAddress();
}

void CMainWindow::_UpdateBreakAtThisPC(const QString& Symbol) {
  if (!ELF_IsOpen()) return;
  const U64 Addr = _ResolveSymbolText(Symbol.left(1024), true);
  if (Addr == ~0ULL && !Symbol.isEmpty()) {
    char acMsg[MSG_TEXT_SIZE];
    LOG_Warning(MSG_Format(MSG_BREAK_SYMBOL_ADDRESS, acMsg, sizeof(acMsg),
                           Symbol.left(100).toUtf8().constData()));
  }
  SYSVAR_SetInt(VAR_BREAK_AT_THIS_PC, (I64)Addr);
}

void CMainWindow::_UpdateStartupCompletionPC(const QString& Point) {
  if (!ELF_IsOpen()) return;
  const U64 Addr = _ResolveSymbolText(Point.left(1024), false);
  if (Addr == ~0ULL && !Point.isEmpty()) {
    char acMsg[MSG_TEXT_SIZE];
    LOG_Warning(MSG_Format(MSG_STARTUP_POINT_ADDRESS, acMsg, sizeof(acMsg),
                           Point.left(100).toUtf8().constData()));
  }
  SYSVAR_SetInt(VAR_STARTUP_COMPLETION_PC, (I64)Addr);
}

void CMainWindow::_CheckMemZoneRunning(bool ReportAsResult) {
  const QString Zone = QString::fromUtf8(SYSVAR_GetText(VAR_MEM_ZONE_RUNNING)).left(99);
  if (Zone.isEmpty() || Zone == QLatin1String("Default")) return;
  const CDevice* pDevice = MAINWIN_Device();
  QStringList aNames;
  const int NumZones = pDevice != nullptr ? qBound(0, pDevice->GetNumMemZones(), 16) : 0;
  for (int i = 0; i < NumZones; i++)
    aNames << CMDFRAME_BoundedText(pDevice->GetMemZoneName(i), 127);
  if (aNames.contains(Zone)) return;
  char acMsg[MSG_TEXT_SIZE];
  QString Text = QString::fromUtf8(
      MSG_FormatPlain(MSG_UNKNOWN_MEMORY_ZONE, acMsg, sizeof(acMsg), Zone.toUtf8().constData()));
  if (!aNames.isEmpty()) Text += ". Available memory zones: " + aNames.join(", ") + ".";
  if (ReportAsResult)
    ACTION_SetResult(ACTION_FindByCommandName("Edit.SysVar"), Text);
  else
    LOG_Error(Text);
  SYSVAR_SetText(VAR_MEM_ZONE_RUNNING, QByteArray());
}

//
// Core support plug-in selection
//

int CMainWindow::LoadCorePlugin(int CoreId, bool AllowDialogs) {
  DEVSESSION_SetAskUserForPlugin(AllowDialogs);
  const QString Previous = QString::fromUtf8(Core::GetLoadedPluginPath());
  const int r = Core::SelectPlugin(CoreId);
  // A failed selection leaves no path: the windows learn which plug-in went away.
  QString Path = QString::fromUtf8(Core::GetLoadedPluginPath());
  if (r < 0 && Path.isEmpty()) Path = Previous;
  if (r == Core::SELECT_LOADED)
    emit PluginLoaded(Path, (PLUGIN_TYPES)0);
  else if (r == Core::SELECT_RECONFIGURED)
    emit PluginReconfigured(Path, (PLUGIN_TYPES)0);
  else if (r < 0)
    emit PluginUnloaded(Path, (PLUGIN_TYPES)0);
  return r;
}

int CMainWindow::ReinitCorePlugin() {
  const int r = Core::ReconfigurePlugin();
  if (r == 0)
    emit PluginReconfigured(QString::fromUtf8(Core::GetLoadedPluginPath()), (PLUGIN_TYPES)0);
  UpdateActions();
  return r;
}

//
// Command slots
//

// Reached from the main button of the split button, one of its mode actions, or the menu's
// own action (keys, menus, scripts).
void CMainWindow::OnActionDebugStartTriggered() {
  QObject* pSender = sender();
  if (pSender == m_ConnectPanel.pButton) {
    ACTION_SetArgs(ID_DEBUG_START, QStringList());
    ACTION_Trigger(ID_DEBUG_START);
    return;
  }
  const int Mode = _ModeIndex(MAINWIN_aConnectModes, pSender);
  if (Mode >= 0) {
    if (!_Enter(ID_DEBUG_START, false)) return;
    ACTION_Execute(ID_DEBUG_SET_CONNECT_MODE, QString(MAINWIN_aConnectModes[Mode].sConstant));
    ACTION_Trigger(ID_DEBUG_START);
    return;
  }
  if (pSender != nullptr && pSender != ACTION_GetQAction(ID_DEBUG_START)) return;
  if (!_Enter(ID_DEBUG_START)) return;
  CSourceWindow* pSource = qobject_cast<CSourceWindow*>(m_SourceWindow);
  if (pSource != nullptr &&
      (pSource->IsActiveFileModified() || pSource->HasDocumentWithUnsavedChanges()) &&
      AskStartWithModifiedSources() != 1) {
    UpdateActions();
    OnDeviceConnectCanceled((I32)SYSVAR_GetInt(VAR_CONNECT_MODE));
    ACTION_ResetArgs(ID_DEBUG_START);
    return;
  }
  if (PROJSCRIPT_IsHookDefined(HOOK_DEBUG_START)) {
    _ExecScriptHook(HOOK_DEBUG_START);
    return;
  }
  _Connect((int)SYSVAR_GetInt(VAR_CONNECT_MODE));
}

void CMainWindow::OnActionDebugStopTriggered() {
  if (!_Enter(ID_DEBUG_STOP)) return;
  m_DisconnectCommandId = ID_DEBUG_STOP;
  _Disconnect();
}

void CMainWindow::OnActionDebugConnectTriggered() {
  if (!_Enter(ID_DEBUG_CONNECT)) return;
  _Connect((int)SYSVAR_GetInt(VAR_CONNECT_MODE));
}

// The queue's refusal is this command's result, not Debug.Stop's.
void CMainWindow::OnActionDebugDisconnectTriggered() {
  if (!_Enter(ID_DEBUG_DISCONNECT)) return;
  m_DisconnectCommandId = ID_DEBUG_DISCONNECT;
  _Disconnect();
  m_DisconnectCommandId = ID_DEBUG_STOP;
}

void CMainWindow::OnActionDebugDownloadTriggered() {
  if (!_Enter(ID_DEBUG_DOWNLOAD)) return;
  _Download(CProject::GetInstance()->GetProgramFile(), QString(), 0);
}

void CMainWindow::OnActionDebugContinueTriggered() {
  if (!_Enter(ID_DEBUG_CONTINUE)) return;
  _Queued(ID_DEBUG_CONTINUE, MAINWIN_Device()->ContinueAsync(GO_USER));
}

void CMainWindow::OnActionDebugHaltTriggered() {
  CDevice* pDevice = MAINWIN_Device();
  if (pDevice == nullptr) return CMDFRAME_SetError(ID_DEBUG_HALT, MSG_JOB_SCHEDULE_FAILED);
  _Queued(ID_DEBUG_HALT, pDevice->HaltAsync());
}

void CMainWindow::OnActionDebugResetTriggered() {
  QObject* pSender = sender();
  if (pSender == m_ResetPanel.pButton) {
    ACTION_Trigger(ID_DEBUG_RESET);
    return;
  }
  const int Mode = _ModeIndex(MAINWIN_aResetModes, pSender);
  if (Mode >= 0) {
    if (!_Enter(ID_DEBUG_RESET, false)) return;
    ACTION_Execute(ID_DEBUG_SET_RESET_MODE, QString(MAINWIN_aResetModes[Mode].sConstant));
    ACTION_Trigger(ID_DEBUG_RESET);
    return;
  }
  if (pSender != nullptr && pSender != ACTION_GetQAction(ID_DEBUG_RESET)) return;
  if (!_Enter(ID_DEBUG_RESET)) return;
  _Reset((int)SYSVAR_GetInt(VAR_RESET_MODE));
}

// A PC with source steps by line unless the user works in a disassembly that shows the PC: one
// the program made active, one out of sight or one scrolled elsewhere does not take the steps.
bool CMainWindow::_IsSrcStepChosen() {
  const CDevice* pDevice = MAINWIN_Device();
  if (m_SourceWindow == nullptr || pDevice == nullptr) return false;
  const U64 PC = pDevice->GetCurrentPC();
  if (PC == ~0ULL) return false;
  {
    QMutexLocker Lock(&ELF_Mutex());
    if (!ELF_HasSrcLoc(PC)) return false;
  }
  if (m_SourceWindow->IsActive()) return true;
  CDisassemblyWindow* pDasm = qobject_cast<CDisassemblyWindow*>(m_DisassemblyWindow);
  return pDasm == nullptr || !pDasm->IsChosenByUser() || !pDasm->IsVisible() || !pDasm->ShowsPC();
}

void CMainWindow::OnActionDebugStepIntoTriggered() {
  if (!_Enter(ID_DEBUG_STEP_INTO)) return;
  CDevice* pDevice = MAINWIN_Device();
  _Queued(ID_DEBUG_STEP_INTO,
          _IsSrcStepChosen() ? pDevice->StepIntoAsync() : pDevice->StepInstAsync());
}

// By instruction: a call runs to the instruction behind it, anything else steps once.
void CMainWindow::OnActionDebugStepOverTriggered() {
  if (!_Enter(ID_DEBUG_STEP_OVER)) return;
  CDevice* pDevice = MAINWIN_Device();
  if (_IsSrcStepChosen()) return (void)_Queued(ID_DEBUG_STEP_OVER, pDevice->StepOverAsync());
  const U64 PC = pDevice->GetCurrentPC();
  INST_INFO Info = {};
  if (PC != ~0ULL && Core::GetInstInfo(PC, &Info) == 0 && Info.Size != 0 &&
      (Info.Flags & CORE_INST_CALL)) {
    // In the same frame: a deeper call of a recursion returning there runs on.
    const CDevice::EXEC_STATE& s = pDevice->GetExecState();
    _Queued(ID_DEBUG_STEP_OVER,
            pDevice->RunToAsync(PC + Info.Size, s.StatusSP == 0 ? s.SP : ~0ULL));
    return;
  }
  _Queued(ID_DEBUG_STEP_OVER, pDevice->StepInstAsync());
}

void CMainWindow::OnActionDebugStepOutTriggered() {
  if (!_Enter(ID_DEBUG_STEP_OUT)) return;
  _Queued(ID_DEBUG_STEP_OUT, MAINWIN_Device()->StepOutAsync());
}

// Queues the write of the PC: "Scheduling job failed" when the job is refused or the core
// has no PC register index, and then nothing is queued.
I32 CMainWindow::GetPCProbeRegIndex() {
  return Core::IsPluginInitialized() ? CDevice::GetProbeRegIndex(Core::Info.PCRegIdx) : -1;
}

void CMainWindow::_WritePC(int Id, U64 PC) {
  const I32 PCIndex = GetPCProbeRegIndex();
  if (PCIndex < 0) return CMDFRAME_SetError(Id, MSG_JOB_SCHEDULE_FAILED);
  U32 aIdx[1] = {(U32)PCIndex};
  U64 aValue[1] = {PC};
  _Queued(Id, MAINWIN_Device()->WriteRegsAsync(1, aIdx, aValue));
}

void CMainWindow::OnActionDebugSetNextPCTriggered() {
  if (!_Enter(ID_DEBUG_SET_NEXT_PC)) return;
  const QString Arg = ACTION_GetArg(ID_DEBUG_SET_NEXT_PC);
  U64 PC = 0;
  if (!CMDFRAME_ParseHex(Arg, &PC))
    return CMDFRAME_SetError(ID_DEBUG_SET_NEXT_PC, MSG_INVALID_PARAM, Arg);
  _WritePC(ID_DEBUG_SET_NEXT_PC, PC);
}

void CMainWindow::OnActionDebugSetNextStmntTriggered() {
  if (!_Enter(ID_DEBUG_SET_NEXT_STMNT)) return;
  const QString Arg = ACTION_GetArg(ID_DEBUG_SET_NEXT_STMNT);
  U64 PC = 0;
  if (!CMDFRAME_ResolveLocation(Arg, &PC))
    return CMDFRAME_SetError(ID_DEBUG_SET_NEXT_STMNT, MSG_INVALID_PARAM, Arg);
  _WritePC(ID_DEBUG_SET_NEXT_STMNT, PC);
}

void CMainWindow::OnActionDebugRunToTriggered() {
  if (!_Enter(ID_DEBUG_RUN_TO)) return;
  const QString Arg = ACTION_GetArg(ID_DEBUG_RUN_TO);
  U64 Addr = 0;
  if (!CMDFRAME_ResolveLocation(Arg, &Addr))
    return CMDFRAME_SetError(ID_DEBUG_RUN_TO, MSG_INVALID_PARAM, Arg);
  _Queued(ID_DEBUG_RUN_TO, MAINWIN_Device()->RunToAsync(Addr));
}

// A number that is no mode changes nothing, stores an empty argument and succeeds.
void CMainWindow::OnActionDebugSetResetModeTriggered() {
  if (!_Enter(ID_DEBUG_SET_RESET_MODE)) return;
  const I64 Mode = CMDFRAME_GetConstValue(ACTION_GetArg(ID_DEBUG_SET_RESET_MODE));
  if (Mode == -1) return CMDFRAME_SetError(ID_DEBUG_SET_RESET_MODE, MSG_INVALID_PARAM);
  const bool Known = Mode >= 0 && Mode <= 2;
  if (Known) OnSysVarResetModeChanged((int)Mode);
  ACTION_SetArgs(ID_DEBUG_SET_RESET_MODE,
                 QStringList(Known ? QString(MAINWIN_aResetModes[Mode].sConstant) : QString()));
}

void CMainWindow::OnActionDebugSetConnectModeTriggered() {
  if (!_Enter(ID_DEBUG_SET_CONNECT_MODE)) return;
  const I64 Mode = CMDFRAME_GetConstValue(ACTION_GetArg(ID_DEBUG_SET_CONNECT_MODE));
  if (Mode == -1) return CMDFRAME_SetError(ID_DEBUG_SET_CONNECT_MODE, MSG_INVALID_PARAM);
  const bool Known = Mode >= 0 && Mode <= 2;
  if (Known) OnSysVarConnectModeChanged((int)Mode);
  ACTION_SetArgs(ID_DEBUG_SET_CONNECT_MODE,
                 QStringList(Known ? QString(MAINWIN_aConnectModes[Mode].sConstant) : QString()));
}

void CMainWindow::OnActionDebugReadIntoInstCacheTriggered() {
  const int Id = ID_DEBUG_READ_INTO_INST_CACHE;
  if (!_Enter(Id)) return;
  const QStringList aArgs = ACTION_GetArgs(Id);
  U64 Addr = 0, Size = 0;
  if (!CMDFRAME_ParseAuto(aArgs.value(0), &Addr))
    return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, aArgs.value(0));
  if (!CMDFRAME_ParseAuto(aArgs.value(1), &Size))
    return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, aArgs.value(1));
  Core::ReadIntoInstCache(Addr, Size);
}

void CMainWindow::OnActionDebugIsHaltedTriggered() {
  if (!_Enter(ID_DEBUG_IS_HALTED)) return;
  const CDevice* pDevice = MAINWIN_Device();
  const bool Halted = pDevice != nullptr && pDevice->IsConnected() && pDevice->IsHalted();
  ACTION_SetResultValue(ID_DEBUG_IS_HALTED, Halted ? 1 : 0);
}
