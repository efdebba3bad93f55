// The terminal's capture of target output: SWO and QBX switched on and off by their system
// variables and the session's state, both polled every 20 ms as device jobs while the target
// runs and for five idle ticks after it halts, and the delivered bytes turned into text.
#include <QAction>

#include "core/const.h"
#include "core/log.h"
#include "core/msg.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/corehost.h"
#include "gui/framework/CTimer.h"
#include "gui/windows/terminal/CSemiHost.h"
#include "gui/windows/terminal/CTerminalWindow.h"
#include "script/action.h"
#include "script/action_table.h"
#include "symbols/symdb.h"

namespace {

// Script actions, session events and device callbacks meet here in one update method per stream,
// which weighs the system variable against the connection and VAR_STARTUP_COMPLETE and then starts
// or stops that stream. The device calls are asynchronous, so results and failures come back
// through the OnDevice handlers. A resume, a step or a halt starts the timer, and its ticks
// request reads. The read handlers append the text and leave byte counts, from which the next tick
// decides, once the target is halted, whether to go on. A failed start clears its variable before
// the update, so it is not tried again.
enum : int {
  ACTION_ID_SET_QBX = ACTION_ID("Project.SetQBX"),
  ACTION_ID_SET_TRACE_SOURCE = ACTION_ID("Project.SetTraceSource"),
  CAPTURE_PERIOD_MS = 20,  // one tick of the capture timer
  IDLE_TICKS = 5,          // ticks without data after a halt before polling ends
  TRACE_SOURCE_SWO = 3,    // VAR_TRACE_SOURCE of SWO
  DCP_QBX_CTRL_BLOCK = 14, // configuration parameter of the QBX control block
};

// Kept across ticks and set back to 0 when data arrives or polling ends, so each halt gets its
// full run of idle ticks.
int _IdleTicks = 0; // ticks in a row without data while halted

CDevice* _Device() {
  return CDevice::GetIfCreated();
}

bool _Connected() {
  CDevice* p = _Device();
  return p != nullptr && p->IsConnected();
}

void _Schedule(I32 JobType) {
  DEVICE_JOB Job = {};
  Job.JobType = JobType;
  CDevice::GetInstance()->ScheduleJob(&Job, CDevice::PRIO_DEFAULT);
}

void _Info(const QString& Text) {
  LOG_Info(Text);
}

} // namespace

//
// Switches
//

bool CTerminalWindow::IsCapturingSWO() {
  return SYSVAR_GetInt(VAR_TRACE_SOURCE) == TRACE_SOURCE_SWO;
}

bool CTerminalWindow::IsCapturingQBX() {
  return SYSVAR_GetInt(VAR_QBX_ENABLED) != 0;
}

bool CTerminalWindow::IsBackgrMemAccRequired() {
  return SYSVAR_GetInt(VAR_QBX_ENABLED) != 0;
}

void CTerminalWindow::SetCaptureSWO(bool On) {
  // Compared before the variable changes, because IsCapturingSWO() reads that variable; after the
  // assignment the two would agree and nothing would be logged.
  if (On != IsCapturingSWO())
    _Info(On ? QStringLiteral("SWO active") : QStringLiteral("SWO inactive"));
  if (On) {
    SYSVAR_SetInt(VAR_TRACE_SOURCE, TRACE_SOURCE_SWO);
    if (CDevice* p = _Device()) p->StopSimpleInstTraceAsync();
  } else if (IsCapturingSWO()) {
    // Reached only while SWO is the source: switching SWO off leaves another trace source
    // selected.
    SYSVAR_SetInt(VAR_TRACE_SOURCE, 0);
  }
  _UpdateSWOCapture();
  UpdateActions();
}

void CTerminalWindow::SetCaptureQBX(bool On) {
  CDevice* p = _Device();
  // Only a notice: without background memory access the variable is still set and the update below
  // still runs.
  if (On && (p == nullptr || !p->IsBMAAvailable())) {
    _Info(QStringLiteral("QBX has been activated, however the hardware does not support "
                         "background memory access or BMA emulation is not permitted (see "
                         "system variable VAR_ALLOW_BMA_EMULATION)"));
  }
  if (On != IsCapturingQBX())
    _Info(On ? QStringLiteral("QBX active") : QStringLiteral("QBX inactive"));
  SYSVAR_SetInt(VAR_QBX_ENABLED, On ? 1 : 0);
  _UpdateQBXCapture();
  UpdateActions();
}

void CTerminalWindow::OnActionEnableSWOTriggered() {
  // Qt has already flipped the check mark when the triggered signal arrives, so isChecked() is the
  // state the user wants. The change goes through the script action rather than straight to
  // SetCaptureSWO().
  ACTION_Execute(ACTION_ID_SET_TRACE_SOURCE, _Term.pActionEnableSWO->isChecked()
                                                 ? QStringLiteral("TRACE_SOURCE_SWO")
                                                 : QStringLiteral("TRACE_SOURCE_NONE"));
  UpdateActions();
}

void CTerminalWindow::OnActionEnableQBXTriggered() {
  ACTION_Execute(ACTION_ID_SET_QBX, _Term.pActionEnableQBX->isChecked() ? 1 : 0);
  UpdateActions();
}

//
// SWO
//

void CTerminalWindow::_StartSWO() {
  CDevice::GetInstance()->StartSWOTraceAsync((U32)SYSVAR_GetInt(VAR_SWO_CPU_SPEED),
                                             (U32)SYSVAR_GetInt(VAR_SWO_SPEED));
}

void CTerminalWindow::_StopSWO() {
  CDevice* p = _Device();
  if (p != nullptr && p->GetSWOCapability()) p->StopSWOTraceAsync();
}

void CTerminalWindow::_UpdateSWOCapture() {
  if (!_Connected()) return;
  // Before startup is complete even a selected SWO is stopped here; OnStartupComplete() runs the
  // update again.
  if (!IsCapturingSWO() || SYSVAR_GetInt(VAR_STARTUP_COMPLETE) == 0) return _StopSWO();
  CDevice* p = _Device();
  // With no CPU speed set and the target halted, the speed is measured first and the start is left
  // to OnDeviceMeasureCoreSpeedDone(). A running target is not measured: the start then gets the
  // variable as it is, even 0.
  if (p->IsHalted() && SYSVAR_GetInt(VAR_SWO_CPU_SPEED) == 0) {
    p->MeasureCoreSpeedAsync();
  } else {
    _StartSWO();
  }
  UpdateActions();
}

// Stops first, then starts without the speed measurement that _UpdateSWOCapture() may put in
// between.
void CTerminalWindow::RestartSWO() {
  if (!_Connected()) return;
  _StopSWO();
  if (IsCapturingSWO() && SYSVAR_GetInt(VAR_STARTUP_COMPLETE) != 0) _StartSWO();
}

//
// QBX
//

U64 CTerminalWindow::_FindQBXCtrlBlockAddr() {
  const QSymList Syms =
      ELF_FindSymsByName(QStringLiteral("_KORVAN_QBX"), true, false, true, true, false);
  for (ELF_SYM_HANDLE h : Syms) {
    const U64 Addr = ELF_GetSymAddr(h, false);
    // The first symbol that has an address wins; ~0 marks one without, and is also the result when
    // no symbol fits.
    if (Addr != ~0ull) return Addr;
  }
  return ~0ull;
}

void CTerminalWindow::_StartQBX() {
  // The address is looked up on each start and queued ahead of the start job. When no control
  // block is found the parameter becomes -1, since ~0 is cast to a signed value.
  CDevice::GetInstance()->SetConfigParamAsync(DCP_QBX_CTRL_BLOCK, (I64)_FindQBXCtrlBlockAddr());
  _Schedule(JT_START_QBX);
}

void CTerminalWindow::_StopQBX() {
  _Schedule(JT_STOP_QBX);
}

void CTerminalWindow::_UpdateQBXCapture() {
  if (!_Connected()) return;
  if (!IsCapturingQBX() || SYSVAR_GetInt(VAR_STARTUP_COMPLETE) == 0) return _StopQBX();
  // A stream that already runs is left alone, so repeated updates do not interrupt it.
  // RestartQBX() is the way to have the control block looked up again.
  if (_Device()->GetStreamState().IsQBXStarted.load() == 0) _StartQBX();
}

void CTerminalWindow::RestartQBX() {
  if (!_Connected()) return;
  _StopQBX();
  if (IsCapturingQBX() && SYSVAR_GetInt(VAR_STARTUP_COMPLETE) != 0) _StartQBX();
}

// A program that announces a QBX control block gets capture, unless the project chose itself.
void CTerminalWindow::_AutoEnableQBX() {
  if (SYSVAR_IsChanged(SYSVAR_GetEntry(VAR_QBX_ENABLED))) return;
  const bool Found = _FindQBXCtrlBlockAddr() != ~0ull;
  // Nothing to do when capture already matches the program: found and on, or not found and off.
  if (Found == IsCapturingQBX()) return;
  if (!Found) return SetCaptureQBX(false);
  CDevice* p = _Device();
  // Stricter than SetCaptureQBX(), which only warns: without this capability, automatic capture
  // stays off and a message is logged.
  if (p != nullptr && p->GetBMACapability() == 1) return SetCaptureQBX(true);
  char ac[MSG_TEXT_SIZE];
  _Info(QString::fromUtf8(MSG_FormatPlain(MSG_QBX_NO_BMA, ac, sizeof(ac))));
}

//
// Polling
//

CTimer* CTerminalWindow::_CaptureTimer() {
  if (_pCaptureTimer == nullptr) {
    _pCaptureTimer = new CTimer(this);
    _pCaptureTimer->setObjectName(QStringLiteral("captureTimer"));
    _pCaptureTimer->setSingleShot(true);
    _pCaptureTimer->setInterval(CAPTURE_PERIOD_MS);
    connect(_pCaptureTimer, &QTimer::timeout, this, &CTerminalWindow::OnUpdateTimerTimeout);
  }
  return _pCaptureTimer;
}

void CTerminalWindow::_StartPolling() {
  // Pretends that the last read had data, so that the first tick after a halt takes the data
  // branch, clears the idle count and polls at least once more.
  _nSWOBytes = 1;
  if (!_CaptureTimer()->isActive()) _CaptureTimer()->start();
}

void CTerminalWindow::OnUpdateTimerTimeout() {
  CDevice* p = _Device();
  CTimer* pTimer = _CaptureTimer();
  // While the target runs, the byte counts do not matter and each tick rearms the single-shot
  // timer.
  if (p == nullptr || !p->IsHalted()) {
    pTimer->start();
  } else if (_nSWOBytes > 0 || _nQBXBytes > 0) {
    _IdleTicks = 0;
    // Example: the target halts and no more data comes. The first tick sees the 1 from
    // _StartPolling() and polls; the next four raise the idle count to 1, 2, 3 and 4 and poll too;
    // the sixth reaches 5 and stops. That makes five reads after the halt, and any data in between
    // starts the count anew.
    pTimer->start();
  } else if (++_IdleTicks < IDLE_TICKS) {
    pTimer->start();
  } else {
    _IdleTicks = 0;
    pTimer->stop();
  }
  // The timer is active in every branch but the one that ends polling, so the last tick requests
  // no read.
  if (pTimer->isActive()) _PollCapture();
}

void CTerminalWindow::_PollCapture() {
  // Cleared before the reads are requested, so what the next tick finds was delivered in between.
  // With the window closed they stay 0, and polling runs out after a halt.
  _nSWOBytes = 0;
  _nQBXBytes = 0;
  if (!IsOpen()) return;
  CDevice* p = CDevice::GetInstance();
  // The check marks decide here, not the system variables, so UpdateActions() has to follow every
  // change of a variable.
  if (_Term.pActionEnableSWO->isChecked() && p->GetSWOCapability()) p->ReadSWOTraceAsync();
  if (_Term.pActionEnableQBX->isChecked()) p->ReadQBXAsync();
}

// Data while the target sits halted at its reset point is left over from before the reset.
bool CTerminalWindow::_IsAtResetPoint() {
  CDevice* p = _Device();
  // Without "clear on reset" the older output is wanted too, so nothing is held back.
  if (!_Term.pActionClearOnReset->isChecked() || p == nullptr || !p->IsHalted()) return false;
  return p->GetCurrentPC() == _ResetPC;
}

void CTerminalWindow::OnDeviceReadSWOTraceDone(U32, U32 NumBytes, I32 NumRead, U8* paData) {
  // A negative NumRead counts as 0, and a count above the requested size is cut to it: -1 gives 0,
  // and 300 read of 256 gives 256.
  const U32 n = NumRead > 0 ? qMin<U32>((U32)NumRead, NumBytes) : 0;
  if (_IsAtResetPoint()) return;
  CDevice* p = _Device();
  // Counted only while halted, the one state in which the timer looks at it.
  if (p != nullptr && p->IsHalted()) _nSWOBytes = n;
  if (n == 0 || paData == nullptr) return;
  AddText(QString::fromLatin1((const char*)paData, (qsizetype)n));
}

void CTerminalWindow::OnDeviceReadQBXDone(U32, U32 NumBytes, I32 NumRead, U8* paData) {
  const U32 n = NumRead > 0 ? qMin<U32>((U32)NumRead, NumBytes) : 0;
  CDevice* p = _Device();
  if (p != nullptr && p->IsHalted()) _nQBXBytes = n;
  if (_IsAtResetPoint() || n == 0 || paData == nullptr) return;
  // The text ends at the first zero byte; the bound n keeps the scan inside the buffer when there
  // is none.
  const QByteArray Bytes((const char*)paData, (qsizetype)qstrnlen((const char*)paData, n));
  AddText(StrConv::BytesToEscapedStr(Bytes));
}

//
// Start failures and the clock
//

void CTerminalWindow::OnDeviceStartSWOTraceFailed(U32, U32, U32) {
  CDevice* p = CDevice::GetInstance();
  LOG_Error(QStringLiteral("failed to activate SWO data capture: ") +
            QString::fromUtf8(p->GetErrorMsg(CDevice::ERR_MSG_SWO)));
  if (IsCapturingSWO()) {
    _Info(QStringLiteral("SWO inactive"));
    // Cleared before the update, which then takes its stop branch; with the variable still set it
    // would start SWO again and could fail in a loop. A source chosen in the meantime is kept.
    SYSVAR_SetInt(VAR_TRACE_SOURCE, 0);
  }
  _UpdateSWOCapture();
  UpdateActions();
}

void CTerminalWindow::OnDeviceStartQBXFailed() {
  char ac[MSG_TEXT_SIZE];
  LOG_Error(QString::fromUtf8(MSG_FormatPlain(MSG_QBX_ACTIVATION_FAILED, ac, sizeof(ac))));
  if (IsCapturingQBX()) _Info(QStringLiteral("QBX inactive"));
  SYSVAR_SetInt(VAR_QBX_ENABLED, 0);
  _UpdateQBXCapture();
  UpdateActions();
}

void CTerminalWindow::OnDeviceMeasureCoreSpeedDone(I32) {
  // Goes through RestartSWO() because _UpdateSWOCapture() would measure again, without end, if the
  // speed variable were still 0. The start reads that variable, not the argument.
  RestartSWO();
}

void CTerminalWindow::OnDeviceMeasureCoreSpeedFailed() {
  LOG_Error(QString::fromUtf8(CDevice::GetInstance()->GetErrorMsg(CDevice::ERR_MSG_SWO)));
}

//
// Session points
//

void CTerminalWindow::OnProgramFileOpened(QString FilePath) {
  if (!FilePath.isEmpty()) _AutoEnableQBX();
  CWindow::OnProgramFileOpened(FilePath);
}

void CTerminalWindow::OnStartupComplete(U64 PC) {
  // Captures switched on earlier were held back by the startup check, so both updates are repeated
  // at this point.
  _UpdateQBXCapture();
  _UpdateSWOCapture();
  CWindow::OnStartupComplete(PC);
}

void CTerminalWindow::OnDeviceResumeDone(I32 ResumeMode) {
  _StartPolling();
  CWindow::OnDeviceResumeDone(ResumeMode);
}

void CTerminalWindow::OnDeviceStepped(U64 NewPC) {
  _StartPolling();
  CWindow::OnDeviceStepped(NewPC);
}
