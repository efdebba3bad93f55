// The command waits.
#include "script/cmdwait.h"

#include <QCoreApplication>
#include <QThread>

#include "core/log.h"
#include "core/util.h"
#include "device/CDevice.h"
#include "device/devjob.h"
#include "device/devsession.h"
#include "device/targettogui.h"

namespace {

// Makes asynchronous device and window work look like blocking calls while the GUI thread keeps
// handling events. The halt and start-up waits loop here: they test a condition, run one event
// pass and compare the clock with a deadline fixed on entry. The job and breakpoint-window waits
// leave the looping to CDevice and TargetToGUI_WaitFor.
CMDWAIT_IS_UPDATING_FUNC* _pfBpWinIsUpdating = nullptr;

// One pass of a wait: timers, queued signals and device events go on, user input does not.
void _ProcessEventsAndYield() {
  // Qt keeps the excluded input queued for a later pass; timers and signals handled here can still
  // re-enter this code.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  QThread::yieldCurrentThread();
}

void _LogWait(const char* sVerb, const char* sName, int TimeoutMs) {
  LOG_FileOnly(QStringLiteral("%1 %2, Timeout=%3")
                   .arg(QLatin1String(sVerb), QLatin1String(sName))
                   .arg(TimeoutMs));
}

bool _IsTargetHaltedOrUnconnected() {
  CDevice* pDevice = CDevice::GetInstance();
  return !pDevice->IsConnected() || pDevice->IsHaltReported();
}

bool _IsBpWinUpdating() {
  return _pfBpWinIsUpdating != nullptr && _pfBpWinIsUpdating();
}

} // namespace

void CMDWAIT_SetBpWinIsUpdatingFunc(CMDWAIT_IS_UPDATING_FUNC* pfIsUpdating) {
  _pfBpWinIsUpdating = pfIsUpdating;
}

int _ScheduleJobAndWait(int JobType, bool ProcessGuiEvents) {
  const U64 SeqNo = CDevice::GetInstance()->WaitForJobCompletionOrTO(JobType, ProcessGuiEvents, -1);
  // A finished job may still have events queued for the GUI; dispatching them up to SeqNo lets the
  // caller see their effects.
  TargetToGUI_DispatchBatch(CMDWAIT_MAX_DRAINED_EVENTS, SeqNo);
  // Only the low 32 bits survive: 0x100000005 returns 5, and 0xFFFFFFFF returns -1.
  return (int)(U32)SeqNo;
}

bool _WaitForTargetHaltedOrTO() {
  const U32 Deadline = OSUTIL_GetTime() + CMDWAIT_HALT_TIMEOUT_MS;
  _LogWait("Entering", "_WaitForTargetHaltedOrTO", CMDWAIT_HALT_TIMEOUT_MS);
  bool Result = false;
  for (;;) {
    if (_IsTargetHaltedOrUnconnected()) {
      Result = true;
      break;
    }
    _ProcessEventsAndYield();
    Result = false;
    // The signed difference survives a clock wrap: entered at 0xFFFFFFC0, the deadline is 0x24;
    // 0xFFFFFFF0 gives -52 and goes on, 0x25 gives 1 and ends.
    if ((I32)(OSUTIL_GetTime() - Deadline) > 0 || DEVSESSION_IsAppExiting()) break;
  }
  _LogWait("Leaving", "_WaitForTargetHaltedOrTO", CMDWAIT_HALT_TIMEOUT_MS);
  return Result;
}

bool _WaitForBpWinUpdateComplete() {
  _LogWait("Entering", "_WaitForBpWinUpdateComplete", CMDWAIT_BPWIN_TIMEOUT_MS);
  const bool Result = TargetToGUI_WaitFor([] { return !_IsBpWinUpdating(); },
                                          CMDWAIT_BPWIN_TIMEOUT_MS, CMDWAIT_MAX_DRAINED_EVENTS);
  _LogWait("Leaving", "_WaitForBpWinUpdateComplete", CMDWAIT_BPWIN_TIMEOUT_MS);
  return Result;
}

bool _IsDebugSessionStartupPending() {
  CDevice* pDevice = CDevice::GetInstance();
  if (!pDevice->isRunning() || DEVSESSION_IsAppExiting()) return false;
  // A connect job counts from its scheduling until it ended, also while the device thread runs
  // it and the connection is not made yet.
  I32 Prio = 0;
  const bool ConnectPending =
      pDevice->_FindQueuedJob(JT_CONNECT, &Prio, 0) >= 0 || pDevice->IsJobExecuting(JT_CONNECT);
  // Only 0 means undecided; a negative value, a stop short of the start-up point, also ends the
  // pending state.
  return ConnectPending || (pDevice->IsConnected() && DEVSESSION_GetStartupComplete() == 0);
}

int _WaitForDebugSessionStartupCompletion() {
  const U32 Deadline = OSUTIL_GetTime() + CMDWAIT_STARTUP_TIMEOUT_MS;
  _LogWait("Entering", "_WaitForDebugSessionStartupCompletion", CMDWAIT_STARTUP_TIMEOUT_MS);
  int Result = 0;
  if (_IsDebugSessionStartupPending()) {
    for (;;) {
      if ((I32)(OSUTIL_GetTime() - Deadline) > 0 || DEVSESSION_IsAppExiting()) {
        Result = -1;
        break;
      }
      _ProcessEventsAndYield();
      // The pending test turns false on exit too, so the exit flag is checked first; the next
      // round then returns -1 instead of reporting completion.
      if (!DEVSESSION_IsAppExiting() && !_IsDebugSessionStartupPending()) break;
    }
  }
  // A stop short of the start-up point ended the start-up without completing it.
  if (DEVSESSION_GetStartupComplete() < 0) Result = -1;
  _LogWait("Leaving", "_WaitForDebugSessionStartupCompletion", CMDWAIT_STARTUP_TIMEOUT_MS);
  return Result;
}
