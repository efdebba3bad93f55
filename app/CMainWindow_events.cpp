// The main window's reactions to target events: the session flags and texts of connect,
// reset, halt, step and disconnect, the start-up completion, the run to the break-at symbol,
// the delayed after-halt processing and the 200 ms tick of a session.
#include <QAction>
#include <QScopedValueRollback>
#include <QToolButton>

#include <chrono>
#include <vector>

#include "app/CMainWindow.h"
#include "app/CMainWindow_events_priv.h"
#include "app/CMainWindow_session_priv.h"
#include "app/cmdframe.h"
#include "app/snapshothost.h"
#include "core/coreif.h"
#include "device/coremod.h"
#include "core/const.h"
#include "core/log.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/CDeviceEventListener.h"
#include "device/devrun.h"
#include "device/devsession.h"
#include "device/instcache.h"
#include "device/targettogui.h"
#include "gui/framework/CTimer.h"
#include "gui/framework/CWindow_priv.h"
#include "gui/widgets/CMessageBox.h"
#include "gui/widgets/CStatusBar.h"
#include "gui/framework/viewdata.h"
#include "gui/widgets/backtrace.h"
#include "gui/windows/breakpoints/CBreakpointWindow.h"
#include "gui/windows/breakpoints/wprec.h"
#include "plugins/CRTOSWindow.h"
#include "plugins/osplugin.h"
#include "project/CProject.h"
#include "script/action.h"
#include "script/projscript.h"

namespace {

enum : I32 { PARAM_CORE_CHANGED = 0, PARAM_SPEED_CHANGED = 6, PARAM_PLUGIN_SETTING = 9 };
enum : U32 { ADAPTIVE_SPEED = 0xFFFF };

enum : I64 { AFTER_HALT_DELAY_MS = 100 };

I64 _SteadyNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

MAINWIN_CLOCK_FUNC* _pfClock = &_SteadyNow;

void _EndProgress() {
  if (CStatusBar* pBar = CStatusBar::GetIfCreated()) pBar->EndProgress();
}

// "CPU running...", with a busy progress when the preference asks for it.
void _ShowRunning() {
  MAINWIN_SetStatus(MSG_CPU_RUNNING);
  CStatusBar* pBar = CStatusBar::GetIfCreated();
  if (pBar == nullptr || SYSVAR_GetInt(PREF_SHOW_PROGBAR_WHILE_RUNNING) == 0) return;
  pBar->SetProgressMessage(CMDFRAME_Text(MSG_CPU_RUNNING));
  pBar->StartProgress(0, 0);
}

void _SetStartupFlags(int Value) {
  SYSVAR_SetInt(VAR_INITIAL_PROGRAM_OP_COMPLETE, Value);
  SYSVAR_SetInt(VAR_STARTUP_COMPLETE, Value);
  DEVSESSION_SetStartupComplete(Value);
}

// Set while the main window repeats a halt to the listeners: the stop was already told.
bool _bRepeatingHalt = false;

// A halt by request at the PC, told to every listener (the main window among them).
void _ReportHalted(U64 PC) {
  _bRepeatingHalt = true;
  CDeviceEventListener::ForEach(
      [PC](CDeviceEventListener* p) { p->OnDeviceHaltDone(PC, HALT_REASON_RESET); });
  _bRepeatingHalt = false;
}

// The data breakpoints that are on, each as its location and its condition ("g_total (Write,
// Any)"): the ones a data breakpoint stop can have come from.
QString _DataBreakpointsOn() {
  CDevice* pDevice = MAINWIN_Device();
  if (pDevice == nullptr) return QString();
  std::vector<WP> aWP(DEVBP_LIST_SIZE);
  const I32 n = pDevice->GetWatchpoints(aWP.data());
  QStringList Texts;
  for (I32 i = 0; i < n; i++) {
    if (aWP[i].State != BP_STATE_ON) continue;
    Texts << QStringLiteral("%1 (%2)").arg(WP_GetLocationText(aWP[i]), WP_GetDescription(aWP[i]));
  }
  if (Texts.size() > 1) return QStringLiteral("one of ") + Texts.join(QStringLiteral(", "));
  return Texts.value(0);
}

// Why the target stopped, in the status bar and the console; a data breakpoint stop names the
// data breakpoint.
void _ShowHaltEvent(I32 Reason) {
  QString Event = QString::fromLatin1(DEVRUN_GetHaltEventText(Reason));
  if (Reason == HALT_REASON_DATA_BP) {
    const QString Which = _DataBreakpointsOn();
    if (!Which.isEmpty()) Event += QStringLiteral(" ") + Which;
  }
  MAINWIN_SetStatusText(CMDFRAME_Text(MSG_CPU_HALTED) + QStringLiteral(": ") + Event);
  LOG_Info(Event);
}

} // namespace

void MAINWIN_SetClock(MAINWIN_CLOCK_FUNC* pfClock) {
  _pfClock = pfClock != nullptr ? pfClock : &_SteadyNow;
}

I64 MAINWIN_Now() {
  return _pfClock();
}

//
// Connect and disconnect
//

void CMainWindow::OnDeviceConnectDone(I32 ConnectMode) {
  // From the first connection on, the timeline keeps the run clock and clears the trace and
  // the samples by its policy.
  MakeTimelineWindows();
  CWindow::OnDeviceConnectDone(ConnectMode);
  SYSVAR_SetInt(VAR_CONNECTED, 1);
  SYSVAR_SetInt(VAR_RUN_TO_SYMBOL_DONE, 0);
  _SetStartupFlags(0);
  SYSVAR_SetInt(VAR_FLAG_ATTACHED, 1);
  update();
  LOG_Info(CMDFRAME_Text(MSG_CONNECTED_TO_DEVICE));
  MAINWIN_SetStatus(MSG_CONNECTED);
  _CheckMemZoneRunning(false);
  UpdateConnectionInfo();
  UpdateActions();
  OnTabBarUpdateTimerTimeout();
  UpdateWindowTitle();
  MAINWIN_NotifyCorePlugin(NOTIFY_AFTER_CONNECT, HOOK_AFTER_TARGET_CONNECT);
  _ExecScriptHook(HOOK_AFTER_TARGET_CONNECT);
  if (ConnectMode != (I32)SYSVAR_GetInt(VAR_CONNECT_MODE))
    LOG_Warning("Changing the connection mode while the connection sequence is in progress may "
                "lead to undefined behaviour");
  CDevice* pDevice = MAINWIN_Device();
  if (ConnectMode == CM_DOWNLOAD_RESET) {
    _Reset(RM_RESET_ONLY);
  } else if (ConnectMode == CM_ATTACH_HALT) {
    if (pDevice != nullptr) pDevice->HaltAsync();
  } else if (ConnectMode == CM_ATTACH) {
    _SetStartupFlags(1);
    _ShowRunning();
  }
  m_OnlineUpdateTimer->start();
}

void CMainWindow::OnDeviceConnectFailed(I32 ConnectMode) {
  CWindow::OnDeviceConnectFailed(ConnectMode);
  MAINWIN_SetStatusText(QStringLiteral("Error connecting to device"));
  LOG_Error(CMDFRAME_Text(MSG_CONNECTION_FAILED));
  UpdateActions();
  UpdateWindowTitle();
}

void CMainWindow::OnDeviceConnectCanceled(I32 ConnectMode) {
  CWindow::OnDeviceConnectCanceled(ConnectMode);
  MAINWIN_SetStatus(MSG_READY);
  LOG_Info(CMDFRAME_Text(MSG_CONNECTION_ABORTED));
  UpdateActions();
  UpdateWindowTitle();
}

// The pending action runs once: a later disconnect of a new session repeats no close or open.
void CMainWindow::OnDeviceDisconnectDone() {
  CWindow::OnDeviceDisconnectDone();
  SYSVAR_SetInt(VAR_CONNECTED, 0);
  LOG_Info(CMDFRAME_Text(MSG_DISCONNECTED_FROM_DEVICE));
  MAINWIN_SetStatus(MSG_READY);
  _EndProgress();
  UpdateConnectionInfo();
  UpdateActions();
  UpdateWindowTitle();
  _ExecScriptHook(HOOK_AFTER_TARGET_DISCONNECT);
  const int Action = m_AfterDisconnect;
  m_AfterDisconnect = AFTER_DISCONNECT_NONE;
  if (Action == AFTER_DISCONNECT_OPEN) {
    const QString Path = m_ProjectToOpen;
    m_ProjectToOpen.clear();
    if (!Path.isEmpty()) OpenProjectAsync(Path);
  } else if (Action == AFTER_DISCONNECT_CLOSE) {
    close();
  }
}

void CMainWindow::OnDeviceAboutToDisconnect() {
  CWindow::OnDeviceAboutToDisconnect();
  _SetStartupFlags(0);
  _UpdateSimpleInstTrace(true);
  m_OnlineUpdateTimer->stop();
}

// Not acted on inside the device event: the user is asked in a later turn of the event loop.
void CMainWindow::OnDeviceConnectionLost() {
  CWindow::OnDeviceConnectionLost();
  emit DeviceConnectionLostSignalled();
}

// A device that dropped the connection itself leaves no session to ask about: the window shows
// none, as after a disconnect, instead of a connected and running target.
void CMainWindow::OnDeviceConnectionLostSignalled() {
  LOG_Error(CMDFRAME_Text(MSG_CONNECTION_LOST));
  CDevice* pDevice = MAINWIN_Device();
  if (pDevice != nullptr && pDevice->IsConnected()) {
    if (AskAbortOnConnectionLost() == 1) _Disconnect();
  } else {
    _SetStartupFlags(0);
    SYSVAR_SetInt(VAR_CONNECTED, 0);
    m_OnlineUpdateTimer->stop();
    MAINWIN_SetStatus(MSG_READY);
    _EndProgress();
    UpdateConnectionInfo();
  }
  UpdateActions();
  UpdateWindowTitle();
}

//
// Resume
//

void CMainWindow::OnDeviceAboutToResume(I32 ResumeMode) {
  CWindow::OnDeviceAboutToResume(ResumeMode);
  if (ResumeMode != GO_USER) return;
  _AskEnableBMAEmulationIfRequired();
  MAINWIN_NotifyCorePlugin(NOTIFY_BEFORE_RESUME, HOOK_BEFORE_TARGET_RESUME);
  _ExecScriptHook(HOOK_BEFORE_TARGET_RESUME);
  SetStartupBreakpointsIfRequired();
}

void CMainWindow::OnDeviceResumeDone(I32 ResumeMode) {
  m_LastResumeMode = ResumeMode;
  _ShowRunning();
  CWindow::OnDeviceResumeDone(ResumeMode);
}

// Hidden breakpoints at the break-at symbol (after a reset in that mode) and at the start-up
// completion point, while the session was not attached.
void CMainWindow::SetStartupBreakpointsIfRequired() {
  CDevice* pDevice = MAINWIN_Device();
  if (pDevice == nullptr || SYSVAR_GetInt(VAR_FLAG_ATTACHED) != 0) return;
  const I32 Type = (I32)SYSVAR_GetInt(VAR_BREAKPOINT_TYPE);
  const I64 BreakPC = SYSVAR_GetInt(VAR_BREAK_AT_THIS_PC);
  if (SYSVAR_GetInt(VAR_RESET_MODE) == RM_BREAK_AT_SYMBOL &&
      SYSVAR_GetInt(VAR_RUN_TO_SYMBOL_DONE) == 0 && BreakPC != -1)
    pDevice->SetBreakpointAsync((U64)BreakPC, BP_STATE_ON_HIDDEN, Type);
  const I64 StartupPC = SYSVAR_GetInt(VAR_STARTUP_COMPLETION_PC);
  if (SYSVAR_GetInt(VAR_STARTUP_COMPLETE) == 0 && StartupPC != -1)
    pDevice->SetBreakpointAsync((U64)StartupPC, BP_STATE_ON_HIDDEN, Type);
}

//
// Reset
//

void CMainWindow::OnDeviceResetDone(U64 NewPC, I32 ResetMode) {
  CWindow::OnDeviceResetDone(NewPC, ResetMode);
  CDevice* pDevice = MAINWIN_Device();
  if (ResetMode < 0 || ResetMode > RM_RESET_ONLY) {
    LOG_FileOnly("In function OnDeviceResetDone: unknown reset mode");
    return;
  }
  MAINWIN_NotifyCorePlugin(NOTIFY_AFTER_RESET, HOOK_AFTER_TARGET_RESET);
  _ExecScriptHook(HOOK_AFTER_TARGET_RESET);
  if (pDevice == nullptr) return;
  pDevice->SetExecStateAsync(0, 1, 0, 1);
  pDevice->FlushSimpleInstTraceBufferAsync();
  if (ResetMode == RM_RESET_ONLY) return;
  const U64 PC = pDevice->GetCurrentPC();
  _CheckStartupComplete(PC, false);
  // The run to the break-at symbol follows: only its stop shows.
  if (ResetMode == RM_BREAK_AT_SYMBOL && DEVSESSION_IsRunningOnToSymbol(PC)) return;
  RefreshAllWindows();
  ShowCodeAddress(PC, true);
}

void CMainWindow::AfterDeviceResetDone(U64 NewPC, I32 ResetMode) {
  (void)NewPC;
  if (ResetMode >= RM_RESET_HALT && ResetMode <= RM_RESET_AND_RUN) {
    PerformInitialProgramOperation(ResetMode);
    UpdateActions();
  } else if (ResetMode == RM_RESET_ONLY) {
    _Download(CProject::GetInstance()->GetProgramFile(), QString(), 0);
  } else {
    LOG_FileOnly("In function AfterDeviceResetDone: unknown reset mode");
  }
}

// What the reset mode asks for once the program is in place: stay halted, run to the
// break-at symbol, or run. The log line of an unknown mode names the mode received.
void CMainWindow::PerformInitialProgramOperation(int ResetMode) {
  CDevice* pDevice = MAINWIN_Device();
  if (pDevice == nullptr) return;
  SYSVAR_SetInt(VAR_INITIAL_PROGRAM_OP_COMPLETE, 1);
  const U64 PC = pDevice->GetCurrentPC();
  switch (ResetMode) {
  case RM_RESET_HALT:
    MAINWIN_SetStatus(MSG_DEVICE_RESET);
    return _ReportHalted(PC);
  case RM_BREAK_AT_SYMBOL: {
    const int r = _RunToBreakSymbol(PC);
    if (r == -1) {
      char acMsg[MSG_TEXT_SIZE];
      LOG_Warning(MSG_Format(MSG_BREAK_SYMBOL_ADDRESS, acMsg, sizeof(acMsg),
                             SYSVAR_GetText(VAR_BREAK_AT_THIS_SYMBOL).left(100).constData()));
    }
    if (r != 0) _ReportHalted(PC);
    return;
  }
  case RM_RESET_AND_RUN:
    pDevice->ContinueAsync(GO_USER);
    return;
  default:
    LOG_FileOnly(QStringLiteral("PerformInitialProgramOperation: unimplemented reset mode: %1")
                     .arg(ResetMode));
    return;
  }
}

// 1 when not connected or already at the break-at address (rounded down to the core's
// instruction alignment), -1 without a break-at address, 0 after resuming towards it.
int CMainWindow::_RunToBreakSymbol(U64 PC) {
  CDevice* pDevice = MAINWIN_Device();
  if (pDevice == nullptr || !pDevice->IsConnected()) return 1;
  const I64 BreakPC = SYSVAR_GetInt(VAR_BREAK_AT_THIS_PC);
  if (BreakPC == -1) return -1;
  const U64 Align = qMax<U32>(1, Core::InstAlignment.load());
  if (PC == (U64)BreakPC / Align * Align) return 1;
  pDevice->ContinueAsync(GO_USER);
  return 0;
}

//
// Halt and step
//

void CMainWindow::RefreshAllWindows() {
  const CDevice* pDevice = MAINWIN_Device();
  if (pDevice == nullptr) return;
  const CDevice::EXEC_STATE& State = pDevice->GetExecState();
  int Unmade = 0;
  for (CWindow* pWindow : m_Windows) {
    if (pWindow == nullptr)
      _UpdateUnmadeWindow(Unmade++);
    else if (pWindow != this)
      WINDOW_EnterUpdate(pWindow, State.PC, State.StatusPC);
  }
}

// The start-up completes at the first halt or step of an attached session, else at the
// completion point (or the first stop when there is none).
void CMainWindow::_CheckStartupComplete(U64 PC, bool FirstHaltOfAttach) {
  if (FirstHaltOfAttach && SYSVAR_GetInt(VAR_FLAG_ATTACHED) == 1) {
    SYSVAR_SetInt(VAR_FLAG_ATTACHED, 0);
    _SetStartupFlags(1);
    emit StartupComplete(PC);
    return;
  }
  const I64 StartupPC = SYSVAR_GetInt(VAR_STARTUP_COMPLETION_PC);
  if (SYSVAR_GetInt(VAR_STARTUP_COMPLETE) == 0 && (StartupPC == -1 || (U64)StartupPC == PC)) {
    SYSVAR_SetInt(VAR_STARTUP_COMPLETE, 1);
    DEVSESSION_SetStartupComplete(1);
    emit StartupComplete(PC);
  }
}

// Data breakpoints as "0x20000100 (AT_WRITE_ONLY)" texts joined by ", ": those that fired at
// the last stop (Fired), else those that are on; empty none.
static QString _DataBreakpointTexts(CDevice* pDevice, bool Fired) {
  std::vector<WP> aWPs(DEVBP_LIST_SIZE);
  const I32 n = Fired ? pDevice->GetFiredWatchpoints(aWPs.data(), DEVBP_LIST_SIZE)
                      : pDevice->GetWatchpoints(aWPs.data());
  QStringList Texts;
  for (I32 i = 0; i < n && i < DEVBP_LIST_SIZE; i++) {
    if (!Fired && aWPs[i].State != BP_STATE_ON) continue;
    Texts << QStringLiteral("0x%1 (%2)")
                 .arg(aWPs[i].Addr, 8, 16, QLatin1Char('0'))
                 .arg(QString::fromLatin1(CONST_GetAccessTypeName((I32)aWPs[i].AccessType)));
  }
  return Texts.join(QStringLiteral(", "));
}

// A stop short of the start-up completion point that the start-up does not go on from (a
// breakpoint or a data breakpoint in the start-up code, a halt): the start-up cannot complete,
// so its waits end at once and the user learns where the target stopped and why. Should the
// target reach the point later, the start-up completes then.
void CMainWindow::_CheckStartupNotReached(U64 PC, I32 HaltReason) {
  CDevice* pDevice = MAINWIN_Device();
  const I64 StartupPC = SYSVAR_GetInt(VAR_STARTUP_COMPLETION_PC);
  const bool DataStop = HaltReason == HALT_REASON_NONE || HaltReason == HALT_REASON_DATA_BP;
  if (pDevice == nullptr || !pDevice->IsConnected() || DEVSESSION_GetStartupComplete() != 0 ||
      SYSVAR_GetInt(VAR_STARTUP_COMPLETE) != 0 || StartupPC == -1 || (U64)StartupPC == PC ||
      (!DataStop && HaltReason != HALT_REASON_BP))
    return;
  DEVSESSION_SetStartupComplete(-1);
  // The data breakpoint that fired, as the debug unit names it; when it names none, those that
  // are on.
  QString Why = QString::fromLatin1(DEVRUN_GetHaltEventText(HaltReason));
  const QString FiredBPs = DataStop ? _DataBreakpointTexts(pDevice, true) : QString();
  const QString OnBPs =
      DataStop && FiredBPs.isEmpty() ? _DataBreakpointTexts(pDevice, false) : QString();
  if (!FiredBPs.isEmpty()) Why += QLatin1Char(' ') + FiredBPs;
  if (!OnBPs.isEmpty()) Why += QStringLiteral("; data breakpoints on: ") + OnBPs;
  LOG_Error(QStringLiteral("Start-up point 0x%1 not reached: the target stopped at 0x%2 (%3)")
                .arg((U64)StartupPC, 8, 16, QLatin1Char('0'))
                .arg(PC, 8, 16, QLatin1Char('0'))
                .arg(Why));
}

void CMainWindow::_CheckBreakAtSymbol(U64 PC, I32 Reason) {
  if (Reason == HALT_REASON_RESET || SYSVAR_GetInt(VAR_RESET_MODE) != RM_BREAK_AT_SYMBOL ||
      SYSVAR_GetInt(VAR_FLAG_ATTACHED) != 0 || (I64)PC != SYSVAR_GetInt(VAR_BREAK_AT_THIS_PC))
    return;
  SYSVAR_SetInt(VAR_RUN_TO_SYMBOL_DONE, 1);
  LOG_FileOnly(QString("debugger has breaked at symbol 0x%1").arg(PC, 0, 16));
  emit RunToSymbolDone(PC);
  _ReportHalted(PC);
}

void CMainWindow::OnDeviceHaltDone(U64 NewPC, I32 HaltReason) {
  {
    // The pass below, after the code window has moved, stands for the base class's and for
    // those of the windows the move activates.
    const QScopedValueRollback<bool> Defer(m_ActionPassDeferred, true);
    CWindow::OnDeviceHaltDone(NewPC, HaltReason);
    if (!_bRepeatingHalt && !_IsStartupPointPassed(NewPC, HaltReason)) _ShowHaltEvent(HaltReason);
    _EndProgress();
    ShowCodeAddress(NewPC, HaltReason <= HALT_REASON_BP || HaltReason == HALT_REASON_DATA_BP);
  }
  UpdateActions();
  NotifyCorePluginAfterTargetHalt();
  _CheckBreakAtSymbol(NewPC, HaltReason);
  _CheckStartupComplete(NewPC, HaltReason != HALT_REASON_RESET);
  _CheckStartupNotReached(NewPC, HaltReason);
  ShowTargetExceptionDialogIfRequired();
  if (!_IsStartupPointPassed(NewPC, HaltReason)) return _StartAfterHaltTimer();
  if (CDevice* pDevice = MAINWIN_Device()) pDevice->ContinueAsync(GO_USER);
}

// A halt at the start-up completion point that is not the break-at symbol too: the target runs on.
bool CMainWindow::_IsStartupPointPassed(U64 PC, I32 HaltReason) {
  if (HaltReason != HALT_REASON_HIDDEN_BP) return false;
  const I64 StartupPC = SYSVAR_GetInt(VAR_STARTUP_COMPLETION_PC);
  const bool AlsoBreakAt = StartupPC == SYSVAR_GetInt(VAR_BREAK_AT_THIS_PC) &&
                           SYSVAR_GetInt(VAR_RESET_MODE) == RM_BREAK_AT_SYMBOL;
  return (I64)PC == StartupPC && !AlsoBreakAt;
}

void CMainWindow::OnDeviceStepped(U64 NewPC) {
  {
    const QScopedValueRollback<bool> Defer(m_ActionPassDeferred, true);
    CWindow::OnDeviceStepped(NewPC);
    emit BacktraceSelected(-1);
    const CDevice* pDevice = MAINWIN_Device();
    _ShowHaltEvent(pDevice != nullptr ? pDevice->GetLastStopCause() : HALT_REASON_NONE);
    _EndProgress();
    ShowCodeAddress(NewPC, false);
  }
  UpdateActions();
  NotifyCorePluginAfterTargetHalt();
  _CheckStartupComplete(NewPC, true);
  ShowTargetExceptionDialogIfRequired();
  _StartAfterHaltTimer();
}

void CMainWindow::NotifyCorePluginAfterTargetHalt() {
  const CDevice* pDevice = MAINWIN_Device();
  if (pDevice != nullptr && pDevice->IsHalted())
    MAINWIN_NotifyCorePlugin(NOTIFY_AFTER_HALT, HOOK_AFTER_TARGET_HALT);
}

// The after-halt processing is due 100 ms after the last halt or step: a burst of steps runs
// it once.
void CMainWindow::_StartAfterHaltTimer() {
  m_AfterHaltDue = _pfClock() + AFTER_HALT_DELAY_MS;
  m_TargetHaltedTimer->start((int)AFTER_HALT_DELAY_MS);
}

// The timer's end: the processing runs when due (a timer that ends early waits the rest).
void CMainWindow::OnTargetHaltedAndTOElapsed() {
  if (m_AfterHaltDue < 0) return;
  const I64 Left = m_AfterHaltDue - _pfClock();
  if (Left > 0) return m_TargetHaltedTimer->start((int)qMin<I64>(Left, AFTER_HALT_DELAY_MS));
  m_AfterHaltDue = -1;
  NotifyScriptsAndPluginsAfterTargetHalt();
}

// While the target is still halted.
void CMainWindow::NotifyScriptsAndPluginsAfterTargetHalt() {
  const CDevice* pDevice = MAINWIN_Device();
  if (pDevice == nullptr || !pDevice->IsConnected() || !pDevice->IsHalted()) return;
  _ExecScriptHook(HOOK_AFTER_TARGET_HALT);
  if (CBreakpointWindow* pBPs = qobject_cast<CBreakpointWindow*>(m_BreakpointWindow)) {
    pBPs->RunBPActions(pDevice->GetCurrentPC());
  }
  OSPLUGIN_OnDebugStart(); // once per session
}

void CMainWindow::OnStartupComplete(U64 PC) {
  const U32 AddrSize = Core::Info.DefaultAddrSize != 0 ? Core::Info.DefaultAddrSize : 4;
  LOG_Info(QString("Startup complete (PC=0x%1)").arg(PC, (int)AddrSize * 2, 16, QLatin1Char('0')));
  TargetToGUI_DrainEvents();
  Core::UpdateInstCache(true);
  if (PROJSCRIPT_IsHookDefined(HOOK_ON_STARTUP_COMPLETE)) {
    PROJSCRIPT_CallHook(HOOK_ON_STARTUP_COMPLETE);
    if (PROJSCRIPT_HasError()) CProject::GetInstance()->ReportScriptFailure();
  }
  _UpdateSimpleInstTrace(false);
}

void CMainWindow::OnRunToSymbolDone(U64 PC) {
  (void)PC;
  RefreshAllWindows();
}

//
// Other jobs and events
//

void CMainWindow::OnDeviceSetExecStateDone(U64 PC, U8 StatusPC, U64 SP, U8 StatusSP) {
  // A run asked for after the state was set (the run on to the break-at symbol after a reset)
  // shows only its own stop: no window opens the place it passes.
  const CViewData* pView = CViewData::GetIfCreated();
  const CDevice* pDevice = MAINWIN_Device();
  const bool RunsOn =
      (pView != nullptr && pView->IsStopAwaited()) ||
      (pDevice != nullptr && DEVSESSION_IsRunningOnToSymbol(pDevice->GetCurrentPC()));
  if (!RunsOn) RefreshAllWindows();
  if (TakeSnapshotLoadedFlag()) emit DebugSnapshotLoaded();
  CWindow::OnDeviceSetExecStateDone(PC, StatusPC, SP, StatusSP);
}

void CMainWindow::OnDeviceEndDownloadDone(const char* sFilePath, I32 Mode) {
  CWindow::OnDeviceEndDownloadDone(sFilePath, Mode);
  if (sFilePath != nullptr && sFilePath[0] != 0) {
    MAINWIN_SetStatusText(QStringLiteral("Download Complete."));
  }
  OnDownloadDone(Mode);
}

void CMainWindow::OnDeviceEndDownloadFailed(const char* sFilePath, I32 Mode, I32 YelkinErrCode) {
  CWindow::OnDeviceEndDownloadFailed(sFilePath, Mode, YelkinErrCode);
  OnDownloadFailed(Mode, YelkinErrCode);
}

void CMainWindow::OnDeviceReadMemDone(U64 Addr, U32 NumBytes, const char* sZone, U8* paData,
                                      U8* paStatus) {
  CWindow::OnDeviceReadMemDone(Addr, NumBytes, sZone, paData, paStatus);
}

void CMainWindow::OnDeviceReadMemFailed(U64 Addr, U32 NumBytes, const char* sZone) {
  CDeviceEventListener::OnDeviceReadMemFailed(Addr, NumBytes, sZone);
}

// The device thread's lines reach the log only here.
void CMainWindow::OnDeviceLogMsg(const char* sMsg, U32 Flags) {
  CWindow::OnDeviceLogMsg(sMsg, Flags);
  if (_LogHasSink(Flags)) LOG_Output(sMsg, Flags);
}

void CMainWindow::OnDeviceStartInstTraceDone() {
  CWindow::OnDeviceStartInstTraceDone();
  if (!Core::InstCacheHasCode()) WarnInstCacheNotInitialized();
}

void CMainWindow::OnDeviceConfigParamChanged(I32 ParamId, I32 Value) {
  CWindow::OnDeviceConfigParamChanged(ParamId, Value);
  const CDevice* pDevice = MAINWIN_Device();
  if (ParamId == PARAM_CORE_CHANGED && pDevice != nullptr) {
    const int OldCoreId = Core::IsInitialized() ? Core::GetInitBlock().CoreId : 0;
    LoadCorePlugin(pDevice->GetCoreId(), false);
    _ReplaceCpuRegisterFiles(OldCoreId, pDevice->GetCoreId());
  } else if (ParamId == PARAM_SPEED_CHANGED)
    UpdateConnectionInfo();
  else if (ParamId == PARAM_PLUGIN_SETTING)
    ReinitCorePlugin();
}

void CMainWindow::OnDeviceStartProgress(I32 Min, I32 Max) {
  CWindow::OnDeviceStartProgress(Min, Max);
  if (CStatusBar* pBar = CStatusBar::GetIfCreated()) pBar->StartProgress(Min, Max);
}

void CMainWindow::OnDeviceEndProgress() {
  CWindow::OnDeviceEndProgress();
  _EndProgress();
}

void CMainWindow::OnDeviceSetProgressValue(I32 Value) {
  CWindow::OnDeviceSetProgressValue(Value);
  if (CStatusBar* pBar = CStatusBar::GetIfCreated()) pBar->SetProgressValue(Value);
}

void CMainWindow::OnDeviceSetProgressMsg(const char* sMsg) {
  CWindow::OnDeviceSetProgressMsg(sMsg);
  if (CStatusBar* pBar = CStatusBar::GetIfCreated())
    pBar->SetProgressMessage(CMDFRAME_BoundedText(sMsg, 256));
}

void CMainWindow::OnDeviceSetStatusMsg(const char* sMsg) {
  CWindow::OnDeviceSetStatusMsg(sMsg);
  MAINWIN_SetStatusText(CMDFRAME_BoundedText(sMsg, 256));
}

//
// Connection information and the session's tick
//

void CMainWindow::UpdateConnectionInfo() {
  CStatusBar* pBar = CStatusBar::GetIfCreated();
  const CDevice* pDevice = MAINWIN_Device();
  if (pBar == nullptr) return;
  if (pDevice == nullptr || !pDevice->IsConnected())
    return pBar->SetConnectionInfo(CMDFRAME_Text(MSG_DISCONNECTED));
  const U32 Configured = (U32)pDevice->GetConfig().Speed;
  const I64 Speed = Configured == ADAPTIVE_SPEED ? (I64)Configured : (I64)pDevice->GetTIFSpeedHz();
  pBar->SetConnectionInfo(QString("Connected @ ") + CONST_FormatSpeed(Speed, true));
}

void CMainWindow::UpdateActionDebugHaltResume() {
  const CDevice* pDevice = MAINWIN_Device();
  if (DEVSESSION_IsAppExiting() || (pDevice != nullptr && pDevice->IsHalted())) return;
  const bool Connected = pDevice != nullptr && pDevice->IsConnected();
  QAction* pContinue = m_Ui.Action("actionDebugContinue");
  QAction* pHalt = m_Ui.Action("actionDebugHalt");
  if (pContinue != nullptr) {
    pContinue->setVisible(false);
    pContinue->setEnabled(false);
  }
  if (pHalt != nullptr) {
    pHalt->setVisible(true);
    pHalt->setEnabled(Connected);
  }
}

// The windows draw the backtrace selection only while it is synchronised with the code: a
// change of that mode repaints them. A program that runs on may need background memory access.
void CMainWindow::OnOnlinePeriodicUpdateTimerTimeout() {
  UpdateActionDebugHaltResume();
  const bool Active =
      GetBacktraceSelection().Valid && SYSVAR_GetInt(PREF_TRACE_SYNC_WITH_CODE) != 0;
  if (Active != m_BacktraceMode) {
    m_BacktraceMode = Active;
    OnBacktraceModeChanged(Active);
  }
  CDevice* pDevice = CDevice::GetIfCreated();
  if (m_LastResumeMode != GO_USER || pDevice == nullptr || !pDevice->IsConnected() ||
      pDevice->IsHalted())
    return;
  _AskEnableBMAEmulationIfRequired();
}
