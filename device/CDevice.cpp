// The device object: its life, the device thread's loop, status polling, the reaction to a
// lost connection and the device log channel.
#include "device/CDevice.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstring>

#include "core/hostif.h"
#include "core/log.h"
#include "core/msg.h"
#include "core/sysvar.h"
#include "core/util.h"
#include "device/probeif.h"
#include "device/targettogui.h"
#include "device/targettogui_priv.h"

namespace {

std::atomic<CDevice*> _pInstance{nullptr};
std::mutex _InstanceMutex;              // guards creation and destruction
std::atomic<U32> _LastHaltQueryTime{0}; // OSUTIL_GetTime of the last probe query
std::atomic<bool> _HasQueried{false};   // whether a query was made at all
std::atomic<bool> _HaltNotified{false}; // the probe reported a halt since the last query

// Whether more than IntervalMs passed since the last probe halt-status query, or the probe
// reported a halt since then; when so, the time is taken as the new query time.
bool _TakeQuerySlot(U32 IntervalMs) {
  const U32 Now = OSUTIL_GetTime();
  const bool Notified = _HaltNotified.exchange(false);
  if (!Notified && _HasQueried.load() && Now - _LastHaltQueryTime.load() <= IntervalMs)
    return false;
  _LastHaltQueryTime.store(Now);
  _HasQueried.store(true);
  return true;
}

// Milliseconds until _TakeQuerySlot grants a query at the interval, at least MinMs.
U32 _MsUntilQuerySlot(U32 IntervalMs, U32 MinMs) {
  if (_HaltNotified.load() || !_HasQueried.load()) return MinMs;
  const U32 Elapsed = OSUTIL_GetTime() - _LastHaltQueryTime.load();
  if (Elapsed >= IntervalMs) return MinMs;
  return std::max(IntervalMs - Elapsed + 1, MinMs);
}

// The probe's halt notification (its own thread, or the device thread in a halt request): the
// device thread wakes and its next poll asks the probe at once. A probe without the
// notification is polled at the intervals alone. The device is looked up rather than taken
// from the context: a registration left behind (a test's probe table without the entry at the
// thread's end) then reaches no device that is gone.
void _OnProbeHalted(void* pContext) {
  _HaltNotified.store(true);
  CDevice* p = CDevice::GetIfCreated();
  if (p != nullptr && p == pContext) p->Wake();
}

} // namespace

//
// Life
//

CDevice* CDevice::GetInstance() {
  CDevice* p = _pInstance.load();
  if (p != nullptr) return p;
  std::lock_guard<std::mutex> Lock(_InstanceMutex);
  p = _pInstance.load();
  if (p == nullptr) {
    p = new CDevice();
    _pInstance.store(p);
    p->start(); // with the creating thread's priority
  }
  return p;
}

CDevice* CDevice::GetIfCreated() {
  return _pInstance.load();
}

int CDevice::END_WAIT_MS = 10000;

bool CDevice::DestroyInstance() {
  std::lock_guard<std::mutex> Lock(_InstanceMutex);
  CDevice* p = _pInstance.load();
  if (p == nullptr) return true;
  p->RequestStop();
  if (!p->wait(QDeadlineTimer(END_WAIT_MS))) {
    LOG_Warning(QStringLiteral("The device thread did not end within %1 ms; it is left running")
                    .arg(END_WAIT_MS));
    return false;
  }
  // Completions still queued for the GUI point into the rings that go with the object.
  const I32 Dropped = TargetToGUI_DropJobEvents(p, sizeof(CDevice)) + p->_Queue.DropGuiEvents();
  if (Dropped > 0)
    LOG_FileOnly(QStringLiteral("%1 job event(s) dropped at device end").arg(Dropped));
  _pInstance.store(nullptr);
  SYSVAR_Unbind(); // the interface speed and scan-chain variables lived in its block
  delete p;
  return true;
}

std::recursive_mutex& CDevice::GetLock() {
  static std::recursive_mutex Lock;
  return Lock;
}

CDevice::CDevice()
    : ExecState{}, acLibPath{}, Config(*GetDefaultConfig()), acConfigXml{}, acFirmwareStr{},
      aSupportedCores{}, acCoreName{}, aacMemZoneName{} {
  ResetConnectionState();
  _WriteConfigXml(&Config, acConfigXml);
  memset(aHiddenOverDisabled, 0xFF, sizeof(aHiddenOverDisabled)); // every slot free
}

CDevice::~CDevice() {
  RequestStop();
  while (!wait(QDeadlineTimer(10))) {
  }
}

void CDevice::RequestStop() {
  StopRequested.store(true);
  _SignalWake();
}

bool CDevice::_IsStopping() {
  return StopRequested.load() || isFinished();
}

//
// The thread
//

void CDevice::_InitThread() {
  GetLock(); // the device lock exists before the first batch
  setPriority(QThread::LowestPriority);
  UpdateYelkinLibVersion();
  UpdateYelkinLibPath();
  UpdateYelkinNumDevices();
  UpdateYelkinFuncPtrs();
  YELKIN_CALL(YELKINSIM_SetHaltNotify, &_OnProbeHalted, this);
  _IsStarted.store(true);
}

void CDevice::run() {
  _InitThread();
  while (!StopRequested.load()) {
    I32 Passes;
    {
      std::lock_guard<std::recursive_mutex> Lock(GetLock());
      Passes = _ProcessJobs();
    }
    if (Passes < MAX_PASSES) _WaitForWake(IsConnected(), _IdleWaitMs());
  }
  _EndThread();
}

// While the target runs, the halt poll's interval. While it is halted and no halt is being
// handled, only the resume check polls: the wait lasts until its next query is due. Jobs,
// notifications, the probe's halt notice and the stop end any wait at once.
U32 CDevice::_IdleWaitMs() {
  if (IsRunning() || IsHaltHandlingActive.load()) return CONNECTED_WAIT_MS;
  return _MsUntilQuerySlot(RESUME_POLL_MS, CONNECTED_WAIT_MS);
}

// Auto-reset wait: a signal given while nobody waits is kept for the next wait.
void CDevice::_WaitForWake(bool Connected, U32 TimeoutMs) {
  std::unique_lock<std::mutex> Lock(_WakeMutex);
  if (Connected) {
    _WakeCv.wait_for(Lock, std::chrono::milliseconds(TimeoutMs),
                     [this] { return _IsWakeSignalled; });
  } else {
    _WakeCv.wait(Lock, [this] { return _IsWakeSignalled; });
  }
  _IsWakeSignalled = false;
}

void CDevice::_SignalWake() {
  {
    std::lock_guard<std::mutex> Lock(_WakeMutex);
    _IsWakeSignalled = true;
  }
  _WakeCv.notify_one();
}

void CDevice::_EndThread() {
  {
    std::lock_guard<std::recursive_mutex> Lock(GetLock());
    Disconnect();
  }
  YELKIN_CALL(YELKINSIM_SetHaltNotify, nullptr, nullptr); // no call reaches the object after
}

I32 CDevice::_ProcessJobs() {
  NumBatches.fetch_add(1);
  for (I32 Pass = 0; Pass < MAX_PASSES; Pass++) {
    CheckHandleNotifications();
    CheckHandleHalt();
    _DetectResume();
    if (!_Queue._ProcessNextJob()) return Pass;
  }
  return MAX_PASSES;
}

void CDevice::_MarkRunning() {
  _IsRunning.store(true);
  _IsHalted.store(false);
  _IsHaltReported.store(false);
}

// A target that runs although no job resumed it.
void CDevice::_DetectResume() {
  CheckHandleResume(-1);
}

void CDevice::CheckHandleResume(I32 TargetHaltState) {
  if (IsRunning() || !IsConnected() || IsHaltHandlingActive.load()) return;
  if (TargetHaltState == -1) {
    TargetHaltState = PollTargetHaltStatus(RESUME_POLL_MS);
    if (TargetHaltState == -1) return OnInvalidHaltStatus();
  }
  if (TargetHaltState != 0) return;
  _MarkRunning();
  _PostInternalJob(JT_CONTINUE, DEVJOB_STATUS_DONE, 0, 0, 0);
}

//
// Notifications
//

void CDevice::NotifyConnectDone(I64 Mode) {
  ConnectDoneCell.store(Mode);
  Wake();
}

void CDevice::NotifyResetDone(I64 Mode) {
  ResetDoneCell.store(Mode);
  Wake();
}

void CDevice::NotifyCondAnswer(U64 Answer) {
  CondAnswerCell.store(Answer);
  Wake();
}

void CDevice::NotifySemihostResult(U64 Result) {
  SemihostResultCell.store(Result);
  Wake();
}

// Each cell is taken before it is handled, so a notification that arrives meanwhile is kept
// for the next round rather than overwritten by the clearing store.
void CDevice::CheckHandleNotifications() {
  const I64 ConnectMode = ConnectDoneCell.exchange(MODE_CELL_EMPTY);
  if (ConnectMode != MODE_CELL_EMPTY) {
    FinishConnect();
    I32 Status = IsConnected() ? DEVJOB_STATUS_DONE : DEVJOB_STATUS_FAILED;
    _PostInternalJob(JT_CONNECT, Status, (U64)ConnectMode, GetCurrentPC(), 0);
  }
  const I64 Mode = ResetDoneCell.exchange(MODE_CELL_EMPTY);
  if (Mode != MODE_CELL_EMPTY) {
    FinishReset();
    _PostInternalJob(JT_RESET, DEVJOB_STATUS_DONE, (U64)Mode, GetCurrentPC(), 0);
  }
  const U64 Answer = CondAnswerCell.exchange(CELL_EMPTY);
  if (Answer != CELL_EMPTY) OnDeviceBPConditionEvaluated(Answer & ~1ULL, (Answer & 1) != 0);
  const U64 Code = SemihostResultCell.exchange(SEMIHOST_EMPTY);
  if (Code != SEMIHOST_EMPTY) OnSemihostingOperationCompleted(Code);
}

//
// Status polling
//

I32 CDevice::PollTargetHaltStatus(U32 MinQueryIntervalMS) {
  if (!IsConnected()) return 0;
  if (!_TakeQuerySlot(MinQueryIntervalMS)) return -2;
  // Every probe error is an invalid status (-1): one of -2 would read as "too soon".
  I32 r = YELKIN_CALL(YELKINARM_IsHalted);
  return r > 1 ? 1 : r < 0 ? -1 : r;
}

bool CDevice::IsTargetHalted() {
  if (!IsConnected()) return false;
  if (IsHalted()) return true;
  if (!_TakeQuerySlot(HALTED_QUERY_MS)) return false;
  return YELKIN_CALL(YELKINARM_IsHalted) >= 1;
}

bool CDevice::TestConnectionLost() {
  if (!IsConnected()) return false;
  I32 r = YELKIN_CALL(YELKINARM_IsHalted);
  if (r < 0) {
    OnInvalidHaltStatus();
    return true;
  }
  if (r >= 1 || IsRunning() || !IsConnected() || IsHaltHandlingActive.load()) {
    return false;
  }
  _MarkRunning();
  _PostInternalJob(JT_CONTINUE, DEVJOB_STATUS_DONE, 0, 0, 0);
  return false;
}

// The connection is lost: the device is disconnected at once and says so once. Jobs still
// queued run against a device that is not connected, so those that need the target fail
// without a probe call; the library stays open (the probe's supply can still be switched)
// until the next disconnection or connection.
void CDevice::OnInvalidHaltStatus() {
  if (!IsConnected() || IsConnectionLost.exchange(true)) return;
  LogErrorMsg("Invalid connection status received: the connection to the target is lost");
  ResetConnectionState();
  _IsLibOpenAfterLoss = true;
  TargetToGUI_PostConnectionLost();
}

bool CDevice::_Require(bool Holds, const char* sRefusal) {
  if (!Holds) LogDebugMsg("%s", sRefusal);
  return Holds;
}

bool CDevice::_CheckCanStep() {
  return _RequireConnected("cannot step. target not connected") &&
         _Require(IsTargetHalted(), "cannot step. target not halted");
}

void CDevice::ResetConnectionState() {
  _IsConnected.store(false);
  IsConnectionLost.store(false);
  _IsHalted.store(false);
  _IsHaltReported.store(false);
  _IsRunning.store(true);
  IsSrcStepActive.store(false);
  IsHaltHandlingActive.store(false);
  StoppedSinceTraceRead.store(false);
  _Streams.IsQBXStarted.store(0);
  _Streams.IsHSSActive.store(false);
  _Streams.PowerTraceCaps = {};
  _Streams.PowerTraceSetUp = {};
  _Streams.PowerTraceSetUpFreq = 0;
  _Trace.IsInstTraceStarted.store(false);
  _Trace.WasInstTraceStarted.store(false);
  _Trace.IsSWOStarted.store(false);
  _Trace.MeasuredCoreHz.store(0);
  SrcStepJobType.store(0);
  ResetMode.store(0);
  ResumeMode.store(0);
  LastStopCause.store(0);
  RunToAddr.store(~0ULL);
  StopOwnerSeqNo.store(0);
  ResetExecState();
}

void CDevice::UpdateTIFSpeed() {
  if (!IsConnected()) return;
  I32 kHz = YELKIN_CALL(YELKINARM_GetSpeed);
  TIFSpeedHz.store((kHz == 0 || kHz == 0xFFFF) ? (U32)kHz : (U32)kHz * 1000u);
}

void CDevice::SetExecRetAddr(U64 RetAddr) {
  std::lock_guard<std::recursive_mutex> Lock(GetLock());
  ExecState.RetAddr = RetAddr;
  ExecState.StatusRetAddr = 0;
}

U64 CDevice::GetCurrentPC() const {
  return ExecState.StatusPC == 0 ? ExecState.PC : ~0ULL;
}

//
// Log channel
//

bool CDevice::IsLogMsgSuppressed(U32 Flags) const {
  const U32 Sinks = Flags & 0xFF;
  const bool Suppress =
      SuppressConsoleLog.load() != 0 || __atomic_load_n(&Config.SuppressLog, __ATOMIC_RELAXED) != 0;
  if ((Sinks & (MSG_TO_CONSOLE | MSG_TO_ALL)) && Suppress) return true;
  return !_LogHasSink(Sinks);
}

// A line of the probe library, while the device exists.
static void _PostProbeLine(const char* sText, U32 Flags) {
  CDevice* pDevice = CDevice::GetIfCreated();
  if (pDevice != nullptr && !pDevice->IsLogMsgSuppressed(Flags)) {
    TargetToGUI_PostLogMsg(sText, Flags);
  }
}

void CDevice::OnProbeLog(const char* sText) {
  _PostProbeLine(sText, MSG_SRC_PROBE | MSG_TO_ALL | MSG_INFO);
}

void CDevice::OnProbeWarning(const char* sText) {
  _PostProbeLine(sText, MSG_SRC_PROBE | MSG_TO_ALL | MSG_WARNING);
}

void CDevice::OnProbeError(const char* sText) {
  _PostProbeLine(sText, MSG_SRC_PROBE | MSG_TO_ALL | MSG_ERROR);
}

//
// The job queue
//

I32 CDevice::CJobQueue::_ExecuteJob(DEVICE_JOB* pJob) {
  DEVJOB_EXEC_FUNC* pfExec = DEVJOB_GetExecutor(pJob->JobType);
  return pfExec ? pfExec(_pDevice, pJob) : -1;
}

void CDevice::CJobQueue::_PostJobProcessed(DEVICE_JOB* pJob) {
  TargetToGUI_PostJobProcessed(pJob);
}

void CDevice::CJobQueue::_PostLogMsg(U32 Flags, const char* sText) {
  if (!_pDevice->IsLogMsgSuppressed(Flags)) TargetToGUI_PostLogMsg(sText, Flags);
}

#define _DEVICE_LOG_FRONT_END(Name, Kind)                                                          \
  void CDevice::Name(const char* sFormat, ...) {                                                   \
    va_list Args;                                                                                  \
    va_start(Args, sFormat);                                                                       \
    _Queue.LogV(CDeviceQueue::Kind, sFormat, Args);                                                \
    va_end(Args);                                                                                  \
  }
_DEVICE_LOG_FRONT_END(LogDebugMsg, LOG_DEBUG)
_DEVICE_LOG_FRONT_END(LogInfoMsg, LOG_INFO)
_DEVICE_LOG_FRONT_END(LogWarnMsg, LOG_WARN)
_DEVICE_LOG_FRONT_END(LogErrorMsg, LOG_ERROR)
#undef _DEVICE_LOG_FRONT_END
