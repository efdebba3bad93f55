// The event ring between the device thread and the GUI thread, its posters and dispatch.
#include "device/targettogui.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QtDebug>

#include "core/hostif.h"
#include "core/sysvar.h"
#include "core/util.h"
#include "device/CDevice.h"
#include "device/CDeviceEventListener.h"
#include "device/CDeviceEventWorker.h"
#include "device/devsession.h"
#include "device/targettogui_priv.h"

namespace {

// Type decides who may touch the other fields. While it is 0 the slot belongs to the poster that
// took it; once it is set the slot belongs to the reader, until the reader stores 0 again. The
// plain fields rely on this hand-over.
struct SLOT {
  std::atomic<I32> Type;                     // published last, cleared last
  U64 pData;                                 // first argument
  U64 Arg1;                                  // second argument
  char acText[TARGETTOGUI_MAX_TEXT_LEN + 1]; // the event's text, "" when none
};

SLOT _aSlot[TARGETTOGUI_RING_SIZE];
std::mutex _WriteMutex; // guards _WritePos and the claiming of a slot
std::mutex _ReadMutex;  // guards _ReadPos and the taking of a slot
U32 _WritePos;
U32 _UsedEnd; // guarded by _WriteMutex: slots from here on were not taken since the last reset,
              // so they are free and need no look (their pages stay untouched)
std::atomic<U32> _ReadPos{0}; // read without the mutex by the step-event look-ahead
std::atomic<CDeviceEventWorker*> _pWorker{nullptr};
TARGETTOGUI_EVENT_HOOK* _pfEventHook = nullptr; // GUI thread only
int _DispatchDepth = 0;                         // batches being dispatched, nested ones counted

CDevice* _Device() {
  return CDevice::GetIfCreated();
}

bool _IsTextEvent(I32 Type) {
  return Type == DE_LOG_MSG || Type == DE_SET_STATUS_MSG || Type == DE_SET_PROGRESS_MSG;
}

// Immediate announcements: dispatched at once on the GUI thread, queued from other threads.
I32 _Announce(I32 Type, U64 pData) {
  // On the GUI thread the listeners have run when this returns, so they see the state before the
  // announced action. The direct call overtakes events still in the ring, skips the event hook and
  // does not count as a batch for TargetToGUI_IsDispatching.
  if (APP_IsGuiThread()) {
    DEVICE_EVENT Event = {Type, pData, 0};
    TargetToGUI_DispatchEvent(&Event, "");
    return 0;
  }
  I32 r = TargetToGUI_PutEvent(Type, pData, 0);
  // Only offers the processor to the GUI thread. Nothing waits for the listeners, which may run
  // after the poster has gone on.
  QThread::yieldCurrentThread();
  return r;
}

I32 _PutText(I32 Type, const char* sText, U64 Arg1) {
  return TargetToGUI_PutEvent(Type, 0, Arg1, sText != nullptr ? sText : "");
}

// Calls one operation of every registered listener.
template <typename FN> void _ToAll(FN Fn) {
  CDeviceEventListener::ForEach(Fn);
}

// A completion that goes to one listener only: done or failed, then the after-reset call.
void _DeliverResetMode3(CDeviceEventListener* pMain, const DEVICE_JOB* pJob) {
  if (pMain == nullptr) return;
  const I32 Mode = (I32)pJob->Para0;
  if (pJob->Status == DEVJOB_STATUS_DONE) {
    pMain->OnDeviceResetDone(pJob->Result, Mode);
    // The after-reset call follows in the failed case too, so the listener gets both calls for
    // each outcome, in this order.
    pMain->AfterDeviceResetDone(pJob->Result, Mode);
  } else {
    pMain->OnDeviceResetFailed(pJob->Result, Mode);
    pMain->AfterDeviceResetFailed(pJob->Result, Mode);
  }
}

bool _IsStartupHalt(const DEVICE_JOB* pJob) {
  // Result2 must be 3 and the halt address must equal one of the two system variables; a halt
  // elsewhere takes the normal broadcast.
  if (pJob->JobType != JT_HALT || pJob->Result2 != 3) return false;
  return pJob->Result == (U64)SYSVAR_GetInt(VAR_STARTUP_COMPLETION_PC) ||
         pJob->Result == (U64)SYSVAR_GetInt(VAR_BREAK_AT_THIS_PC);
}

void _DeliverStartupHalt(CDeviceEventListener* pMain, const DEVICE_JOB* pJob) {
  if (pMain == nullptr) return;
  if (pJob->Status == DEVJOB_STATUS_DONE) {
    pMain->OnDeviceHaltDone(pJob->Result, 3);
  } else {
    pMain->OnDeviceHaltFailed();
  }
}

void _RestartWorker() {
  CDeviceEventWorker* pWorker = _pWorker.load();
  // Without a worker the events stay in the ring until somebody calls TargetToGUI_DispatchBatch.
  if (pWorker != nullptr) pWorker->Arm();
}

} // namespace

//
// The ring
//

namespace {

// How long a job's completion waits for room in a full ring before it is dropped.
const int JOB_EVENT_WAIT_MS = 2000;

// The slot at the write position, taken; null when the ring is full.
SLOT* _TakeSlot() {
  std::lock_guard<std::mutex> Lock(_WriteMutex);
  SLOT* p = &_aSlot[_WritePos];
  // A type still set at the write position means that the reader has not come this far: the ring
  // is full and nothing is overwritten. Since the type and not a comparison of positions tells
  // this, every slot can be in use.
  if (p->Type.load(std::memory_order_acquire) != 0) return nullptr;
  _UsedEnd = std::max(_UsedEnd, _WritePos + 1);
  // The position moves on before the slot is filled, so another thread can fill the next one
  // meanwhile. The reader stops at the unfilled slot, which keeps the events in the order in which
  // their slots were taken.
  _WritePos = (_WritePos + 1) % TARGETTOGUI_RING_SIZE;
  return p;
}

// A slot for a job's completion: a full ring is waited on for a while off the GUI thread, since
// a completion that is dropped never reaches the window that counts its jobs.
SLOT* _TakeSlotForJob() {
  SLOT* p = _TakeSlot();
  // Tries again about every millisecond, up to 2000 times, with the mutex released between the
  // tries. The GUI thread does not wait, since it is the one that empties the ring.
  for (int Ms = 0; p == nullptr && Ms < JOB_EVENT_WAIT_MS && !APP_IsGuiThread(); Ms++) {
    _RestartWorker();
    QThread::msleep(1);
    p = _TakeSlot();
  }
  return p;
}

I32 _FillSlot(SLOT* pSlot, I32 Type, U64 pData, U64 Arg1, const char* sText) {
  if (pSlot == nullptr) {
    qWarning("TargetToGUI event queue full. job not inserted");
    _RestartWorker();
    return -1;
  }
  pSlot->pData = pData;
  pSlot->Arg1 = Arg1;
  UTIL_StrCopy(pSlot->acText, sText != nullptr ? sText : "", sizeof(pSlot->acText));
  // The release store comes after the other fields are written, so a reader that sees the type
  // also sees them complete.
  pSlot->Type.store(Type, std::memory_order_release);
  _RestartWorker();
  return 0;
}

} // namespace

I32 TargetToGUI_PutEvent(I32 Type, U64 pData, U64 Arg1, const char* sText) {
  return _FillSlot(_TakeSlot(), Type, pData, Arg1, sText);
}

void TargetToGUI_GetEvent(DEVICE_EVENT* pEvent, char* acText) {
  *pEvent = DEVICE_EVENT{};
  acText[0] = '\0';
  std::lock_guard<std::mutex> Lock(_ReadMutex);
  const U32 Pos = _ReadPos.load();
  SLOT* pSlot = &_aSlot[Pos];
  const I32 Type = pSlot->Type.load(std::memory_order_acquire);
  if (Type == 0) return;
  pEvent->Type = Type;
  pEvent->pData = pSlot->pData;
  pEvent->Arg1 = pSlot->Arg1;
  // Copies the whole text field, so the caller's buffer needs TARGETTOGUI_MAX_TEXT_LEN + 1 bytes
  // whatever the length of the text.
  memcpy(acText, pSlot->acText, sizeof(pSlot->acText));
  pSlot->pData = 0;
  pSlot->Arg1 = 0;
  pSlot->acText[0] = '\0';
  // Gives the slot back to the posters, so it has to follow the copying and the clearing of the
  // fields.
  pSlot->Type.store(0, std::memory_order_release);
  _ReadPos.store((Pos + 1) % TARGETTOGUI_RING_SIZE);
}

bool TargetToGUI_IsEventWaiting() {
  return _aSlot[_ReadPos.load()].Type.load(std::memory_order_acquire) != 0;
}

void TargetToGUI_ResetRing() {
  // Both mutexes are taken in the order write, then read, as in TargetToGUI_DropJobEvents. Another
  // order in one of them could deadlock the two.
  std::lock_guard<std::mutex> WriteLock(_WriteMutex);
  std::lock_guard<std::mutex> ReadLock(_ReadMutex);
  for (U32 i = 0; i < _UsedEnd; i++) {
    SLOT& Slot = _aSlot[i];
    // A free slot was cleared when it was taken (or never used): its page stays untouched.
    if (Slot.Type.load(std::memory_order_acquire) == 0) continue;
    Slot.pData = 0;
    Slot.Arg1 = 0;
    Slot.acText[0] = '\0';
    Slot.Type.store(0, std::memory_order_release);
  }
  _WritePos = 0;
  _UsedEnd = 0;
  _ReadPos.store(0);
}

I32 TargetToGUI_DropJobEvents(const void* pBegin, size_t Size) {
  const uintptr_t Begin = (uintptr_t)pBegin;
  I32 n = 0;
  std::lock_guard<std::mutex> WriteLock(_WriteMutex);
  std::lock_guard<std::mutex> ReadLock(_ReadMutex);
  for (U32 i = 0; i < _UsedEnd; i++) {
    SLOT& Slot = _aSlot[i];
    if (Slot.Type.load(std::memory_order_acquire) != DE_JOB_PROCESSED) continue;
    // One unsigned comparison checks both ends of the range. With Begin 1000 and Size 200, address
    // 1100 gives 100 and matches, 1200 gives 200 and does not, and 990 wraps to a huge number and
    // does not either.
    if ((uintptr_t)Slot.pData - Begin >= Size) continue;
    // The event stays in the ring, so the order and the positions are kept. The dispatch takes an
    // event with a null job and does nothing with it.
    Slot.pData = 0;
    n++;
  }
  return n;
}

void TargetToGUI_SetWorker(CDeviceEventWorker* pWorker) {
  _pWorker.store(pWorker);
}

//
// Posters
//

I32 TargetToGUI_PostJobProcessed(DEVICE_JOB* pJob) {
  CDevice* pDevice = _Device();
  I32 Valid = pDevice != nullptr ? pDevice->ValidateJob(pJob) : 0;
  if (Valid != 1) return Valid;
  // With the event in the ring the job belongs to the dispatch, which frees it after delivery; the
  // caller must not free it then.
  if (_FillSlot(_TakeSlotForJob(), DE_JOB_PROCESSED, (U64)(uintptr_t)pJob, 0, nullptr) == 0)
    return 0;
  // No event will carry this job, so it is freed here.
  pDevice->FreeJob(pJob);
  return -1;
}

I32 TargetToGUI_PostEvalBPCondition(U64 PC) {
  return TargetToGUI_PutEvent(DE_EVAL_BP_CONDITION, PC, 0);
}

I32 TargetToGUI_PostConfigParamChanged(I32 ParamId, I32 Value) {
  // The cast through U32 avoids sign extension: -1 travels as 0xFFFFFFFF, and the dispatch's cast
  // to I32 makes it -1 again.
  return TargetToGUI_PutEvent(DE_CONFIG_PARAM_CHANGED, (U32)ParamId, (U32)Value);
}

I32 TargetToGUI_PostInstTraceStartFailed(I32 a, I32 b) {
  return TargetToGUI_PutEvent(DE_INST_TRACE_START_FAILED, (U32)a, (U32)b);
}

I32 TargetToGUI_PostConnectionLost() {
  return TargetToGUI_PutEvent(DE_CONNECTION_LOST, 0, 0);
}

I32 TargetToGUI_PostAboutToDisconnect() {
  return _Announce(DE_ABOUT_TO_DISCONNECT, 0);
}

I32 TargetToGUI_PostAboutToResume(I32 ResumeMode) {
  return _Announce(DE_ABOUT_TO_RESUME, (U32)ResumeMode);
}

I32 TargetToGUI_PostAboutToStep() {
  return _Announce(DE_ABOUT_TO_STEP, 0);
}

I32 TargetToGUI_PostEndianessChanged(I32 PrevDataOrder, I32 PrevCodeOrder) {
  return TargetToGUI_PutEvent(DE_ENDIANESS_CHANGED, (U32)PrevDataOrder, (U32)PrevCodeOrder);
}

I32 TargetToGUI_PostLogMsg(const char* sText, U32 Flags) {
  return _PutText(DE_LOG_MSG, sText, Flags);
}

I32 TargetToGUI_PostStatusMsg(const char* sText) {
  return _PutText(DE_SET_STATUS_MSG, sText, 0);
}

I32 TargetToGUI_PostProgressMsg(const char* sText) {
  return _PutText(DE_SET_PROGRESS_MSG, sText, 0);
}

I32 TargetToGUI_PostStartProgress(I32 Min, I32 Max) {
  return TargetToGUI_PutEvent(DE_START_PROGRESS, (U32)Min, (U32)Max);
}

I32 TargetToGUI_PostEndProgress() {
  return TargetToGUI_PutEvent(DE_END_PROGRESS, 0, 0);
}

I32 TargetToGUI_PostProgressValue(I32 Value) {
  return TargetToGUI_PutEvent(DE_SET_PROGRESS_VALUE, (U32)Value, 0);
}

I32 TargetToGUI_PostSemihostingRequest(U64 Op, U64 ParamBlockAddr) {
  return TargetToGUI_PutEvent(DE_SEMIHOSTING_REQUEST, Op, ParamBlockAddr);
}

const TARGETTOGUI_POSTERS* TargetToGUI_GetPosters() {
  // The table is filled by position and must follow the member order of TARGETTOGUI_POSTERS. One
  // entry is null, so a user of the table has to test for it.
  static const TARGETTOGUI_POSTERS Posters = {
      &TargetToGUI_PostJobProcessed,
      &TargetToGUI_PostEvalBPCondition,
      &TargetToGUI_PostConfigParamChanged,
      &TargetToGUI_PostInstTraceStartFailed,
      &TargetToGUI_PostConnectionLost,
      &TargetToGUI_PostAboutToDisconnect,
      &TargetToGUI_PostAboutToResume,
      &TargetToGUI_PostAboutToStep,
      &TargetToGUI_PostEndianessChanged,
      nullptr,
      &TargetToGUI_PostLogMsg,
      &TargetToGUI_PostStatusMsg,
      &TargetToGUI_PostProgressMsg,
      &TargetToGUI_PostStartProgress,
      &TargetToGUI_PostEndProgress,
      &TargetToGUI_PostProgressValue,
      &TargetToGUI_PostSemihostingRequest,
  };
  return &Posters;
}

//
// Dispatch
//

void TargetToGUI_DispatchEvent(const DEVICE_EVENT* pEvent, const char* sText) {
  const U64 a = pEvent->pData;
  const U64 b = pEvent->Arg1;
  const char* s = _IsTextEvent(pEvent->Type) ? sText : nullptr;
  switch (pEvent->Type) {
  case DE_JOB_PROCESSED: {
    DEVICE_JOB* pJob = (DEVICE_JOB*)(uintptr_t)a;
    CDevice* pDevice = _Device();
    // The job is null when TargetToGUI_DropJobEvents took its record out of the event.
    if (pJob == nullptr || pDevice == nullptr) return;
    TargetToGUI_DeliverJobEvent(pJob);
    // The record is freed even when the delivery skipped it, so a listener must copy what it needs
    // beyond its call.
    pDevice->FreeJob(pJob);
    return;
  }
  case DE_EVAL_BP_CONDITION:
    return _ToAll([a](CDeviceEventListener* p) { p->OnDeviceEvalBPCondition(a); });
  case DE_CONFIG_PARAM_CHANGED:
    return _ToAll(
        [a, b](CDeviceEventListener* p) { p->OnDeviceConfigParamChanged((I32)a, (I32)b); });
  case DE_INST_TRACE_START_FAILED:
    return _ToAll(
        [a, b](CDeviceEventListener* p) { p->OnDeviceInstTraceStartFailed((I32)a, (I32)b); });
  case DE_CONNECTION_LOST:
    return _ToAll([](CDeviceEventListener* p) { p->OnDeviceConnectionLost(); });
  case DE_ABOUT_TO_DISCONNECT:
    return _ToAll([](CDeviceEventListener* p) { p->OnDeviceAboutToDisconnect(); });
  case DE_ABOUT_TO_RESUME:
    return _ToAll([a](CDeviceEventListener* p) { p->OnDeviceAboutToResume((I32)a); });
  case DE_ABOUT_TO_STEP:
    return _ToAll([](CDeviceEventListener* p) { p->OnDeviceAboutToStep(); });
  case DE_ENDIANESS_CHANGED:
    return _ToAll([a, b](CDeviceEventListener* p) { p->OnDeviceEndianessChanged((I32)a, (I32)b); });
  case DE_LOG_MSG:
    return _ToAll([s, b](CDeviceEventListener* p) { p->OnDeviceLogMsg(s, (U32)b); });
  case DE_SET_STATUS_MSG:
    return _ToAll([s](CDeviceEventListener* p) { p->OnDeviceSetStatusMsg(s); });
  case DE_SET_PROGRESS_MSG:
    return _ToAll([s](CDeviceEventListener* p) { p->OnDeviceSetProgressMsg(s); });
  case DE_START_PROGRESS:
    return _ToAll([a, b](CDeviceEventListener* p) { p->OnDeviceStartProgress((I32)a, (I32)b); });
  case DE_END_PROGRESS:
    return _ToAll([](CDeviceEventListener* p) { p->OnDeviceEndProgress(); });
  case DE_SET_PROGRESS_VALUE:
    return _ToAll([a](CDeviceEventListener* p) { p->OnDeviceSetProgressValue((I32)a); });
  case DE_SEMIHOSTING_REQUEST:
    return _ToAll([a, b](CDeviceEventListener* p) { p->OnDeviceSemihostingRequest(a, b); });
  default:
    return; // unknown types are taken and dropped
  }
}

I32 TargetToGUI_DispatchBatch(I32 MaxEvents, U64 StopAfterSeqNo) {
  // Nested batches share this one buffer. A listener that needs the text after its call, or after
  // dispatching events itself, has to copy it.
  static char acText[TARGETTOGUI_MAX_TEXT_LEN + 1]; // GUI thread only
  I32 n = 0;
  // A counter and not a flag, since a listener may wait in TargetToGUI_WaitUntil and so start a
  // batch inside this one.
  _DispatchDepth++;
  while (n < MaxEvents) {
    DEVICE_EVENT Event;
    TargetToGUI_GetEvent(&Event, acText);
    if (Event.Type == 0) break;
    n++;
    // The dispatch frees (zeroes) the job record: read its number before.
    U64 SeqNo = 0;
    if (Event.Type == DE_JOB_PROCESSED && Event.pData != 0)
      SeqNo = ((const DEVICE_JOB*)(uintptr_t)Event.pData)->SeqNo;
    if (_pfEventHook != nullptr) _pfEventHook(&Event);
    TargetToGUI_DispatchEvent(&Event, acText);
    // Stops after the wanted job was dispatched: with 7 wanted and jobs 5, 6, 7 and 8 queued,
    // three events are handled and 8 stays queued. A StopAfterSeqNo of 0 sets no such end.
    if (StopAfterSeqNo != 0 && SeqNo == StopAfterSeqNo) break;
  }
  _DispatchDepth--;
  // A null event tells the hook that the batch is over, and is left out when nothing was
  // dispatched.
  if (n > 0 && _pfEventHook != nullptr) _pfEventHook(nullptr);
  return n;
}

void TargetToGUI_SetEventHook(TARGETTOGUI_EVENT_HOOK* pfHook) {
  _pfEventHook = pfHook;
}

bool TargetToGUI_IsDispatching() {
  return _DispatchDepth > 0;
}

bool TargetToGUI_IsStepEvent(const DEVICE_EVENT* pEvent) {
  if (pEvent->Type != DE_JOB_PROCESSED || pEvent->pData == 0) return false;
  const DEVICE_JOB* pJob = (const DEVICE_JOB*)(uintptr_t)pEvent->pData;
  // The look-ahead comes here with events that are still queued, so the type is read atomically.
  const I32 Type = __atomic_load_n(&pJob->JobType, __ATOMIC_ACQUIRE);
  return DEVJOB_IsStepType(Type) || Type == JT_STEP_ANY;
}

bool TargetToGUI_WaitUntil(TARGETTOGUI_DONE_FUNC* pfIsDone, void* pContext, int TimeoutMs,
                           I32 MaxEvents) {
  QElapsedTimer Timer;
  Timer.start();
  for (;;) {
    // Tested before anything is pumped, so a condition that already holds succeeds even with a
    // timeout of 0.
    if (pfIsDone(pContext)) return true;
    // What the events so far left to their batch's end is done before the pump may paint.
    if (_pfEventHook != nullptr) _pfEventHook(nullptr);
    // User input stays queued, so no click or key starts another action in the middle of the wait.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    TargetToGUI_DispatchBatch(MaxEvents);
    QThread::yieldCurrentThread();
    // False also means that the application is exiting, not only that the time is up.
    if (Timer.hasExpired(TimeoutMs) || DEVSESSION_IsAppExiting()) return false;
  }
}

I32 TargetToGUI_DrainEvents() {
  const U32 Start = OSUTIL_GetTime();
  I32 Total = 0;
  for (;;) {
    I32 n = TargetToGUI_DispatchBatch(TARGETTOGUI_BATCH);
    Total += n;
    // The time is looked at only between batches, so a slow batch can overrun the limit, and
    // events may remain in the ring when it ends the loop.
    if (n == 0 || OSUTIL_GetTime() - Start > (U32)TARGETTOGUI_DRAIN_MS) return Total;
  }
}

bool TargetToGUI_IsStepEventQueued() {
  const U32 Pos = _ReadPos.load();
  // Looks at one batch of slots from the read position, without taking events or the mutex. A step
  // queued further back is not seen.
  for (U32 i = 0; i < TARGETTOGUI_BATCH; i++) {
    const SLOT& Slot = _aSlot[(Pos + i) % TARGETTOGUI_RING_SIZE];
    if (Slot.Type.load(std::memory_order_acquire) != DE_JOB_PROCESSED) continue;
    const DEVICE_EVENT Event = {DE_JOB_PROCESSED, Slot.pData, 0};
    if (TargetToGUI_IsStepEvent(&Event)) return true;
  }
  return false;
}

bool TargetToGUI_IsJobEventStale(const DEVICE_JOB* pJob) {
  if (pJob == nullptr || pJob->JobType >= JT_LAST) return true;
  const I32 Type = pJob->JobType;
  if (Type == JT_CONNECT) return pJob->Para0 == 3;
  if (Type == JT_RESET) return pJob->Para0 == 4;
  const bool TraceStart = Type == JT_START_SIMPLE_TRACE;
  // From here on only halts, steps and trace starts can be stale; other job types are delivered.
  if (Type != JT_HALT && !DEVJOB_IsStepType(Type) && !TraceStart) return false;
  CDevice* pDevice = _Device();
  if (pDevice == nullptr) return false;
  // A trace started for a session that ended before its start was taken: the disconnect
  // stopped it, and the program it was checked against may be gone.
  if (TraceStart) return !pDevice->IsConnected();
  if (pDevice->IsConnected() && !pDevice->IsHaltReported()) return true;
  // The event reports an address that the target has left: if a step ended at 0x100 and the PC is
  // now 0x102, the event for 0x100 is skipped.
  if (pJob->Result != pDevice->GetCurrentPC()) return true;
  if (Type == JT_HALT) return pJob->Result2 == 1;
  // While further steps run or wait in the queue, the views need not follow this one.
  return pDevice->IsStepping() || TargetToGUI_IsStepEventQueued();
}

void TargetToGUI_BroadcastJob(DEVICE_JOB* pJob) {
  _ToAll([pJob](CDeviceEventListener* p) { p->OnDeviceJobProcessed(pJob); });
}

void TargetToGUI_DeliverJobEvent(DEVICE_JOB* pJob) {
  CDevice* pDevice = _Device();
  if (pDevice == nullptr || pDevice->ValidateJob(pJob) != 1) return;
  if (TargetToGUI_IsJobEventStale(pJob)) {
    qDebug("Skipping job event %s", CDevice::GetJobTypeName(pJob->JobType));
    return;
  }
  CDeviceEventListener* pMain = DEVSESSION_GetMainListener();
  if (pJob->JobType == JT_RESET && pJob->Para0 == 3) return _DeliverResetMode3(pMain, pJob);
  if (_IsStartupHalt(pJob)) return _DeliverStartupHalt(pMain, pJob);
  if (pJob->JobType == JT_READ_REGS || pJob->JobType == JT_READ_MEM) {
    // Completed register and memory reads go to the data manager alone; without one they are
    // dropped here and the dispatch still frees the job.
    CDeviceEventListener* pData = DEVSESSION_GetDataManager();
    if (pData != nullptr) pData->OnDeviceJobProcessed(pJob);
    return;
  }
  TargetToGUI_BroadcastJob(pJob);
  if (pJob->JobType == JT_RESET && (pJob->Flags & DEVJOB_FLAG_AFTER_RESET)) {
    // The second broadcast uses a copy on the stack, so the record itself keeps its type and
    // flags. Listeners must not keep a pointer to the copy or free it.
    DEVICE_JOB Copy = *pJob;
    Copy.JobType = JT_AFTER_RESET;
    Copy.Flags &= ~(U32)DEVJOB_FLAG_AFTER_RESET;
    TargetToGUI_BroadcastJob(&Copy);
  }
}
