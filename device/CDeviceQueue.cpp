// The job queue: record helpers, scheduling, taking, preparing and completing jobs.
#include "device/CDeviceQueue.h"

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <new>

#include <QCoreApplication>
#include <QString>
#include <QThread>

#include "core/log.h"
#include "core/msg.h"
#include "core/print.h"
#include "core/util.h"
#include "device/CDeviceQueue_priv.h"
#include "device/probeif.h"
#include "device/targettogui_priv.h"

namespace {

// Log flags of the device log channel.
constexpr U32 _DEBUG_FLAGS = MSG_SRC_BACKEND | MSG_TO_LOGFILE | MSG_TO_STDOUT | MSG_INFO;
constexpr U32 _WARN_FLAGS = MSG_SRC_BACKEND | MSG_TO_LOGFILE | MSG_TO_STDOUT | MSG_WARNING;
constexpr U32 _INFO_FLAGS = MSG_SRC_BACKEND | MSG_TO_ALL | MSG_INFO;
constexpr U32 _ERROR_FLAGS = MSG_SRC_BACKEND | MSG_TO_ALL | MSG_ERROR;
// Pins the combined values, so that a change to one of the MSG_ constants stops the build instead
// of silently sending device lines elsewhere.
static_assert(_DEBUG_FLAGS == 0x1019 && _WARN_FLAGS == 0x101A && _INFO_FLAGS == 0x1041 &&
                  _ERROR_FLAGS == 0x1044,
              "device log flags");

// The buffers this function returns are released with free(), so a replacement must hand out
// memory that free() accepts.
std::atomic<DEVJOB_CALLOC_FUNC*> _pfCalloc{&calloc};
// Written by ScheduleJob when it accepts a job, so each thread reads back the number of its own
// last job whatever other threads schedule meanwhile. A refused job leaves the earlier number in
// place; 0 means that the thread has scheduled nothing yet.
thread_local U64 _LastScheduledSeqNo = 0; // per scheduling thread

// Fields of a slot that other threads read without the queue mutex.
I32 _LoadType(const DEVICE_JOB* p) {
  // Pairs with the release store that ends _StoreSlot: a non-zero type read here makes the other
  // fields of the record visible too.
  return __atomic_load_n(&p->JobType, __ATOMIC_ACQUIRE);
}
U64 _LoadSeqNo(const DEVICE_JOB* p) {
  return __atomic_load_n(&p->SeqNo, __ATOMIC_RELAXED);
}
U32 _LoadFlags(const DEVICE_JOB* p) {
  // Pairs with the release in _ClearFlags: a thread that sees the pending bit gone also sees what
  // was written to the record before the bit was cleared.
  return __atomic_load_n(&p->Flags, __ATOMIC_ACQUIRE);
}
void _ClearFlags(DEVICE_JOB* p, U32 Bits) {
  __atomic_fetch_and(&p->Flags, ~Bits, __ATOMIC_RELEASE);
}

// Copies a record into a slot: the plain fields, SeqNo and Flags, and JobType last, so that
// a thread that sees the type non-zero sees the whole record.
void _StoreSlot(DEVICE_JOB* pSlot, const DEVICE_JOB& Src) {
  // The block copy takes every field from Result to the end of the record. Fields ahead of Result
  // are copied one by one, so a new field placed there needs its own line here, and JobType must
  // stay ahead of Result or the block copy would publish it too early.
  const size_t ResultOff = offsetof(DEVICE_JOB, Result);
  pSlot->Prio = Src.Prio;
  __atomic_store_n(&pSlot->SeqNo, Src.SeqNo, __ATOMIC_RELAXED);
  pSlot->Status = Src.Status;
  __atomic_store_n(&pSlot->Flags, Src.Flags, __ATOMIC_RELAXED);
  memcpy((U8*)pSlot + ResultOff, (const U8*)&Src + ResultOff, sizeof(DEVICE_JOB) - ResultOff);
  // The same order serves for emptying a slot: with an all-zero source the type becomes 0 last,
  // and only then can another thread claim the slot.
  __atomic_store_n(&pSlot->JobType, Src.JobType, __ATOMIC_RELEASE);
}

void _FreeDynParas(const DEVICE_JOB* pJob) {
  for (U32 i = 0; i < DEVJOB_NUM_DYN_PARAS; i++) {
    // A non-zero size marks a buffer that the record owns; a pointer with size 0 is left alone.
    // The pointers are not reset, so the caller must overwrite or clear the record afterwards.
    if (pJob->apDynPara[i] != nullptr && pJob->aDynParaSize[i] != 0) free(pJob->apDynPara[i]);
  }
}

bool _IsInArray(const DEVICE_JOB* pJob, const DEVICE_JOB* paBase, size_t NumSlots) {
  // Works on integers, because comparing pointers into unrelated arrays has no dependable result.
  // The remainder test turns away an address inside the array that is not the start of a record.
  uintptr_t p = (uintptr_t)pJob;
  uintptr_t Base = (uintptr_t)paBase;
  return p >= Base && p < Base + NumSlots * sizeof(DEVICE_JOB) &&
         (p - Base) % sizeof(DEVICE_JOB) == 0;
}

} // namespace

void DEVJOB_SetCallocFunc(DEVJOB_CALLOC_FUNC* pfCalloc) {
  _pfCalloc.store(pfCalloc ? pfCalloc : &calloc);
}

CDeviceQueue::CDeviceQueue()
    : _aRing{}, _NextSeqNo(1), _CompletionIndex(0),
      _aaJob((DEVICE_JOB(*)[RING_SIZE])calloc(NUM_RINGS, sizeof(*_aaJob))),
      _aCompletion((DEVICE_JOB*)calloc(RING_SIZE, sizeof(DEVICE_JOB))) {
  // The destructor does not run when a constructor throws, so whichever array was obtained is
  // released here; free() ignores the null one.
  if (!_aaJob || !_aCompletion) {
    free(_aaJob);
    free(_aCompletion);
    throw std::bad_alloc();
  }
  for (std::atomic<U8>& b : abSuppressCompletion) {
    b.store(0);
  }
  DEVJOB_RegisterMetaType();
}

// Only the slots ever written are looked at: reading the others would take every page of the
// rings into memory at exit.
CDeviceQueue::~CDeviceQueue() {
  for (I32 Prio = 0; Prio < NUM_RINGS; Prio++) {
    // UsedEnd is one past the highest slot ever written in the ring. Slots already freed hold zero
    // sizes, so passing over them again releases nothing twice.
    for (U32 i = 0; i < _aRing[Prio].UsedEnd; i++)
      _FreeDynParas(&_aaJob[Prio][i]);
  }
  for (U32 i = 0; i < _CompletionUsedEnd; i++)
    _FreeDynParas(&_aCompletion[i]);
  free(_aaJob);
  free(_aCompletion);
}

I32 CDeviceQueue::DropGuiEvents() const {
  return TargetToGUI_DropJobEvents(_aaJob, NUM_RINGS * sizeof(*_aaJob)) +
         TargetToGUI_DropJobEvents(_aCompletion, RING_SIZE * sizeof(DEVICE_JOB));
}

//
// Log channel
//

void CDeviceQueue::LogV(LOG_KIND Kind, const char* sFormat, va_list Args) {
  // Indexed by LOG_KIND, so the rows must keep the order of that enumeration. The assertion below
  // checks their number, not their order.
  static const U32 _aFlags[] = {_DEBUG_FLAGS, _WARN_FLAGS, _INFO_FLAGS, _ERROR_FLAGS};
  static_assert(sizeof(_aFlags) / sizeof(_aFlags[0]) == LOG_ERROR + 1, "one row per kind");
  char acText[2048];
  PRINT_SINK Sink = {0, (I32)sizeof(acText), acText, nullptr, nullptr};
  PRINT_FormatV(&Sink, sFormat, Args);
  _PostLogMsg(_aFlags[Kind], acText);
}

// Each front end is variadic and must start and end its own va_list, which LogV then consumes.
#define DEVQUEUE_LOG_FRONT_END(Name, Kind)                                                         \
  void CDeviceQueue::Name(const char* sFormat, ...) {                                              \
    va_list Args;                                                                                  \
    va_start(Args, sFormat);                                                                       \
    LogV(Kind, sFormat, Args);                                                                     \
    va_end(Args);                                                                                  \
  }
DEVQUEUE_LOG_FRONT_END(LogDebugMsg, LOG_DEBUG)
DEVQUEUE_LOG_FRONT_END(LogWarnMsg, LOG_WARN)
DEVQUEUE_LOG_FRONT_END(LogInfoMsg, LOG_INFO)
DEVQUEUE_LOG_FRONT_END(LogErrorMsg, LOG_ERROR)
#undef DEVQUEUE_LOG_FRONT_END

I32 CDeviceQueue::LogApiCallFailed(const char* sOperation, bool IsError) {
  if (IsError) {
    LogErrorMsg(PROBE_FAILED_FORMAT, sOperation);
  } else {
    LogWarnMsg(PROBE_FAILED_FORMAT, sOperation);
  }
  // Lets a caller log and fail in one return statement; _CompleteJob takes -1 as a failed job.
  return -1;
}

// Until the event ring carries device lines to the GUI, they go to the log directly.
void CDeviceQueue::_PostLogMsg(U32 Flags, const char* sText) {
  LOG_Output(sText, Flags);
}

void CDeviceQueue::_ProcessGuiEvents() {
  QCoreApplication* pApp = QCoreApplication::instance();
  // Events are processed only on the application's own thread; on any other thread, or without an
  // application object, this does nothing. Handlers run from inside the call, so a waiting caller
  // can see the queue change under it.
  if (pApp != nullptr && QThread::currentThread() == pApp->thread()) {
    QCoreApplication::processEvents();
  }
}

I32 CDeviceQueue::_ExecuteJob(DEVICE_JOB*) {
  // A job that reaches this version counts as failed: _CompleteJob turns -1 into
  // DEVJOB_STATUS_FAILED.
  return -1;
}

//
// Record helpers
//

I32 CDeviceQueue::ValidateJob(const DEVICE_JOB* pJob) const {
  // Results: 1 for a usable slot, 0 for null, -1 for an empty record, -2 for an address outside
  // both slot arrays, -3 when a type that needs a buffer has none in entry 0.
  if (pJob == nullptr) return 0;
  if (pJob->JobType == 0) return -1;
  if (!_IsInArray(pJob, &_aaJob[0][0], NUM_RINGS * RING_SIZE) &&
      !_IsInArray(pJob, _aCompletion, RING_SIZE)) {
    return -2;
  }
  if (_JobNeedsDynParam(pJob->JobType) && pJob->apDynPara[0] == nullptr) return -3;
  return 1;
}

I32 CDeviceQueue::AllocJobDynParam(DEVICE_JOB* pJob, U32 Index, U64 Length) {
  if (pJob == nullptr || pJob->JobType <= 0 || pJob->JobType >= JT_LAST) return -1;
  if (Index >= DEVJOB_NUM_DYN_PARAS) return -1;
  const char* sName = GetJobTypeName(pJob->JobType);
  // An entry already in use is refused, since overwriting its pointer would lose the buffer it
  // names.
  if (pJob->apDynPara[Index] != nullptr) {
    LogWarnMsg("Job %s has unallocated parameter.", sName);
    return -1;
  }
  void* p = nullptr;
  // A length of 0 or above the limit leaves p null, so both end in the same refusal as a failed
  // allocation. One byte more than asked for is allocated and stays zero, which terminates text:
  // Length 5 gives 6 bytes and a recorded size of 6.
  if (Length != 0 && Length <= DEVJOB_MAX_DYN_PARA_SIZE) p = _pfCalloc.load()(Length + 1, 1);
  if (p == nullptr) {
    LogWarnMsg("Size limit exceeded for dynamic parameter of job %s.", sName);
    return -1;
  }
  pJob->apDynPara[Index] = p;
  pJob->aDynParaSize[Index] = (U32)(Length + 1);
  return 0;
}

I32 CDeviceQueue::SetJobDynParam(DEVICE_JOB* pJob, U32 Index, U64 Length, const void* pSrc) {
  if (AllocJobDynParam(pJob, Index, Length) < 0) return -1;
  // Without a source the buffer stays as allocated, for the caller to fill. The source must hold
  // Length readable bytes; the extra last byte is not touched.
  if (pSrc != nullptr) memcpy(pJob->apDynPara[Index], pSrc, Length);
  return 0;
}

void CDeviceQueue::ReleaseDynParams(DEVICE_JOB* pJob) {
  _FreeDynParas(pJob);
  for (U32 i = 0; i < DEVJOB_NUM_DYN_PARAS; i++) {
    // Size 0 means the record does not own the pointer, so it is kept. Owned entries are cleared,
    // so that a later release of the same record finds nothing to free.
    if (pJob->aDynParaSize[i] == 0) continue;
    pJob->apDynPara[i] = nullptr;
    pJob->aDynParaSize[i] = 0;
  }
}

void CDeviceQueue::FreeJob(DEVICE_JOB* pJob) {
  // Only null and addresses outside the slot arrays are turned away; a slot that lacks its buffer
  // (-3) must still be freed, or it would block its ring.
  if (pJob == nullptr || ValidateJob(pJob) == -2) return;
  // The buffers go first: once the type is 0, another thread may fill the slot with a new job.
  _FreeDynParas(pJob);
  static const DEVICE_JOB Zero = {};
  _StoreSlot(pJob, Zero);
  NumFreedJobs.fetch_add(1);
}

//
// Scheduling
//

I32 CDeviceQueue::_FindInRing(I32 JobType, I32 Prio, I32* pn) const {
  // The caller holds the queue mutex. *pn is the number of matches still to skip and keeps its
  // value across calls, so one count can run through several rings: with 2 to skip and one match
  // in ring 0, the second match in ring 1 is found. The result is a slot index, not a distance
  // from ReadPos.
  const RING_STATE& Ring = _aRing[Prio];
  for (U32 i = 0; i < Ring.NumQueued; i++) {
    // The queued window may wrap: with ReadPos at RING_SIZE - 1, the second job lies in slot 0.
    U32 Pos = (Ring.ReadPos + i) % RING_SIZE;
    if (!DEVJOB_MatchesType(_LoadType(&_aaJob[Prio][Pos]), JobType)) continue;
    if (*pn == 0) return (I32)Pos;
    (*pn)--;
  }
  return -1;
}

I32 CDeviceQueue::_CountQueued(I32 JobType, I32 Prio) const {
  I32 Count = 0;
  const RING_STATE& Ring = _aRing[Prio];
  for (U32 i = 0; i < Ring.NumQueued; i++) {
    U32 Pos = (Ring.ReadPos + i) % RING_SIZE;
    // Only the type is looked at, so a flushed job still counts until the device thread takes it.
    Count += DEVJOB_MatchesType(_LoadType(&_aaJob[Prio][Pos]), JobType) ? 1 : 0;
  }
  return Count;
}

bool CDeviceQueue::IsJobScheduled(I32 JobType, I32 Count) {
  std::lock_guard<std::mutex> Lock(_QueueMutex);
  // Looks only in the type's default ring; a job put into another ring by an explicit priority is
  // not counted.
  if (JobType != JT_STEP_ANY) return _CountQueued(JobType, _GetDefaultJobPrio(JobType)) >= Count;
  for (I32 Type = JT_STEP_INST; Type <= JT_STEP_OUT; Type++) {
    // One step type must reach Count by itself in ring 0; the numbers of different step types are
    // not added up.
    if (_CountQueued(Type, 0) >= Count) return true;
  }
  return false;
}

I32 CDeviceQueue::_FindQueuedJob(I32 JobType, I32* pPrio, I32 n) {
  std::lock_guard<std::mutex> Lock(_QueueMutex);
  // A value of 0 or more in *pPrio selects a single ring, with PRIO_DEFAULT resolved by type and
  // written back. Null or a negative value searches the served rings in order and reports the ring
  // of the hit.
  if (pPrio != nullptr && *pPrio >= 0) {
    I32 Prio = (*pPrio == PRIO_DEFAULT) ? _GetDefaultJobPrio(JobType) : *pPrio;
    if (Prio >= NUM_RINGS) return -1;
    *pPrio = Prio;
    return _FindInRing(JobType, Prio, &n);
  }
  for (I32 Prio = 0; Prio < NUM_SERVED_RINGS; Prio++) {
    I32 Pos = _FindInRing(JobType, Prio, &n);
    if (Pos < 0) continue;
    if (pPrio != nullptr) *pPrio = Prio;
    return Pos;
  }
  return -1;
}

I32 CDeviceQueue::ScheduleJob(DEVICE_JOB* pJob, I32 Prio) {
  // The record is copied into a slot, so the caller's own may live on the stack. On success its
  // buffers belong to the slot and the caller must not free them. A refusal for a type limit or a
  // full ring frees them, while the argument checks up to the lock return -1 and leave them with
  // the caller.
  if (pJob == nullptr || pJob->JobType <= 0 || pJob->JobType >= JT_LAST) return -1;
  if (Prio < 0 || Prio > PRIO_DEFAULT) return -1;
  const I32 Type = pJob->JobType;
  if (_JobNeedsDynParam(Type) && pJob->apDynPara[0] == nullptr) {
    LogWarnMsg("Job %s not scheduled. Invalid dynamic parameter.", GetJobTypeName(Type));
    return -1;
  }
  if (Prio == PRIO_DEFAULT) Prio = _GetDefaultJobPrio(Type);
  const I32 MaxQueued = _GetMaxQueuedJobs(Type);
  const char* sRefusal = nullptr;
  // A snapshot of the rings taken under the mutex, so that a refusal can be logged after the mutex
  // is released.
  RING_STATE aState[NUM_RINGS];
  {
    std::lock_guard<std::mutex> Lock(_QueueMutex);
    RING_STATE& Ring = _aRing[Prio];
    // The ring is full when this slot still has a type, whatever NumQueued says: a job already
    // taken keeps its slot until FreeJob empties it, which for a posted completion can be much
    // later.
    DEVICE_JOB* pSlot = &_aaJob[Prio][Ring.WritePos];
    // A limit of 0 or less means none. The count covers the type's default ring, even when this
    // job goes to another one.
    if (MaxQueued > 0 && _CountQueued(Type, _GetDefaultJobPrio(Type)) >= MaxQueued) {
      sRefusal = "The maximum amount of jobs of this type is already scheduled.";
    } else if (_LoadType(pSlot) != 0) {
      sRefusal = "Queue is full.";
    } else {
      DEVICE_JOB Copy = *pJob;
      Copy.Prio = Prio;
      // Drawn under the mutex from one counter for all rings, so the numbers within a ring rise in
      // queue order.
      Copy.SeqNo = _NextSeqNo++;
      _LastScheduledSeqNo = Copy.SeqNo;
      // Without this bit _ProcessNextJob would free the job without executing it.
      Copy.Flags |= DEVJOB_FLAG_PENDING;
      _StoreSlot(pSlot, Copy);
      Ring.UsedEnd = std::max(Ring.UsedEnd, Ring.WritePos + 1);
      Ring.WritePos = (Ring.WritePos + 1) % RING_SIZE;
      Ring.NumQueued++;
    }
    memcpy(aState, _aRing, sizeof(aState));
  }
  if (sRefusal != nullptr) _RefuseJob(pJob, sRefusal, Prio, aState[Prio].WritePos, aState);
  _SignalWake();
  return sRefusal ? -1 : 0;
}

// Logs a refusal for a type limit or a full ring and frees the buffers the record owns.
void CDeviceQueue::_RefuseJob(DEVICE_JOB* pJob, const char* sReason, I32 Prio, U32 WritePos,
                              const RING_STATE* paState) {
  const char* sName = GetJobTypeName(pJob->JobType);
  LogWarnMsg("Job %s not scheduled. %s Prio=%d", sName, sReason, Prio);
  // Works on the caller's record and clears its owned pointers, so the caller cannot free them a
  // second time. JobType survives for the lines below.
  ReleaseDynParams(pJob);
  LogWarnMsg("Scheduling Job %s failed. Prio: %d, WritePos=%d, MaxJobCnt=%d, Capacity: %d", sName,
             Prio, (int)WritePos, _GetMaxQueuedJobs(pJob->JobType), (int)RING_SIZE);
  for (I32 i = 0; i < NUM_RINGS; i++) {
    LogWarnMsg("Prio %d, Wp: %d, Rp: %d", i, (int)paState[i].WritePos, (int)paState[i].ReadPos);
  }
}

U64 CDeviceQueue::GetLastScheduledSeqNo() {
  return _LastScheduledSeqNo;
}

bool CDeviceQueue::IsJobExecuting(I32 JobType) const {
  // The flag is read before the type, the reverse of the order in which _TakeJob stores them, so a
  // job seen running has its type already in place.
  return _IsCurJobRunning.load() && DEVJOB_MatchesType(_CurJobType.load(), JobType);
}

//
// Device thread
//

I32 CDeviceQueue::_DequeueJob(DEVICE_JOB** ppJob) {
  // The job is only looked up here; _TakeJob moves the read position. Rings whose read slot is
  // empty are noted, at most one row per ring, and logged once the mutex is free.
  I32 aEmpty[NUM_SERVED_RINGS][3];
  I32 NumEmpty = 0;
  I32 Pos = -1;
  {
    std::lock_guard<std::mutex> Lock(_QueueMutex);
    // Ring 0 comes first, so a job in a higher-numbered ring is taken only when the lower ones
    // offer none.
    for (I32 Prio = 0; Prio < NUM_SERVED_RINGS && Pos < 0; Prio++) {
      const RING_STATE& Ring = _aRing[Prio];
      if (Ring.NumQueued == 0) continue;
      DEVICE_JOB* pSlot = &_aaJob[Prio][Ring.ReadPos];
      if (_LoadType(pSlot) == 0) {
        I32* pEmpty = aEmpty[NumEmpty++];
        pEmpty[0] = Prio, pEmpty[1] = (I32)Ring.ReadPos, pEmpty[2] = (I32)Ring.WritePos;
        continue;
      }
      *ppJob = pSlot;
      Pos = (I32)Ring.ReadPos;
    }
  }
  for (I32 i = 0; i < NumEmpty; i++) {
    LogWarnMsg("Read pointer on empty job but queue not empty. Prio=%d, Rp=%d, Wp=%d", aEmpty[i][0],
               aEmpty[i][1], aEmpty[i][2]);
  }
  return Pos;
}

void CDeviceQueue::_TakeJob(DEVICE_JOB* pJob, I32 Pos) {
  // Number and type are stored before the running flag, and all three before the job leaves the
  // queued window. A thread that looks in the ring first and at the marker second therefore finds
  // the job in one of them, with no gap between.
  _CurJobSeqNo.store(_LoadSeqNo(pJob));
  _CurJobType.store(pJob->JobType);
  _IsCurJobRunning.store(true);
  std::lock_guard<std::mutex> Lock(_QueueMutex);
  RING_STATE& Ring = _aRing[pJob->Prio];
  // Only the window moves; the record stays in its slot, which cannot be reused until it is freed.
  Ring.ReadPos = (U32)(Pos + 1) % RING_SIZE;
  Ring.NumQueued--;
}

// Clears the pending bit of the unprotected queued jobs of a type (JT_ANY: all) in a ring;
// they stay in their slots and are freed without report when taken. Only the device thread
// takes jobs, so the window seen here stays queued while it is walked.
void CDeviceQueue::_FlushRing(I32 Prio, I32 JobType) {
  RING_STATE Ring;
  {
    std::lock_guard<std::mutex> Lock(_QueueMutex);
    // Works on a copy of the window, so jobs scheduled after this point are not flushed.
    Ring = _aRing[Prio];
  }
  for (U32 i = 0; i < Ring.NumQueued; i++) {
    DEVICE_JOB* pSlot = &_aaJob[Prio][(Ring.ReadPos + i) % RING_SIZE];
    if (!DEVJOB_MatchesType(_LoadType(pSlot), JobType)) continue;
    U32 Flags = _LoadFlags(pSlot);
    if ((Flags & DEVJOB_FLAG_PENDING) && !(Flags & DEVJOB_FLAG_PROTECTED)) {
      _ClearFlags(pSlot, DEVJOB_FLAG_PENDING);
    }
  }
}

I32 CDeviceQueue::_PrepareJob(DEVICE_JOB* pJob) {
  if (pJob == nullptr) return -1;
  switch (pJob->JobType) {
  case JT_HALT:
    // A halt of a halted target succeeds at once and leaves the queued jobs alone.
    if (IsTargetHalted()) return 0;
    [[fallthrough]];
  case JT_RESET:
  case JT_CONTINUE:
  case JT_STEP_INST:
  case JT_STEP_INTO:
  case JT_STEP_OVER:
  case JT_STEP_OUT:
    // Ring 0 is not flushed, so further control jobs waiting there still run. The current job has
    // already left its window and cannot flush itself.
    _FlushRing(2, JT_ANY);
    _FlushRing(1, JT_ANY);
    break;
  case JT_START_HSS:
    // Only the queued reads of this kind are dropped; other jobs in ring 1 stay pending.
    _FlushRing(1, JT_READ_HSS);
    break;
  case JT_START_POWER_TRACE:
    _FlushRing(1, JT_READ_POWER_TRACE);
    break;
  default:
    break;
  }
  return _ExecuteJob(pJob);
}

// The job leaves the device thread: the marker stops naming it as executing.
void CDeviceQueue::_EndCurrentJob(U64 SeqNo) {
  // The marker is cleared only while it still names this job.
  if (_CurJobSeqNo.load() == SeqNo) _IsCurJobRunning.store(false);
}

void CDeviceQueue::_FreeTakenJob(DEVICE_JOB* pJob) {
  // Must be read before FreeJob, which sets the number in the slot to 0.
  U64 SeqNo = _LoadSeqNo(pJob);
  FreeJob(pJob);
  _EndCurrentJob(SeqNo);
}

void CDeviceQueue::_CompleteJob(DEVICE_JOB* pJob, I32 Result) {
  if (pJob == nullptr) return;
  const I32 Type = pJob->JobType;
  // For example, -1 gives FAILED, 0 and 1 give DONE, and -2 gives DROPPED, which is freed without
  // telling the GUI.
  pJob->Status = (Result == -1)  ? DEVJOB_STATUS_FAILED
                 : (Result >= 0) ? DEVJOB_STATUS_DONE
                                 : DEVJOB_STATUS_DROPPED;
  if (pJob->Status == DEVJOB_STATUS_DROPPED) return _FreeTakenJob(pJob);
  // Read while the slot still belongs to the device thread, so that the completion carries the
  // program counter reached.
  if (Type == JT_RESET || DEVJOB_IsStepType(Type)) pJob->Result = _GetCurrentPC();
  // The stop after a halt, a run-to or a step that let the target run is reported by the
  // halt handling. A run-to that could not start has no stop to wait for: its failure is
  // reported.
  bool LetRun =
      (Type == JT_STEP_INTO || Type == JT_STEP_OVER || Type == JT_STEP_OUT || Type == JT_RUN_TO) &&
      Result == 1;
  // A step over that returns 0 is posted below, one that returns 1 is freed here, and a run-to
  // that returns -1 is posted as failed. JT_STEP_INST is not among these types and is reported
  // even with result 1.
  if (Type == JT_HALT || LetRun) return _FreeTakenJob(pJob);
  // The type is a valid index because ScheduleJob admits only types above 0 and below JT_LAST.
  bool Suppressed = abSuppressCompletion[Type].load() != 0;
  if (Type == JT_WRITE_REGS && !Suppressed) OnStepped();
  if (Suppressed) return _FreeTakenJob(pJob);
  // From the post on, the GUI may free the slot and a new job may claim it.
  U64 SeqNo = _LoadSeqNo(pJob);
  _ClearFlags(pJob, DEVJOB_FLAG_PENDING);
  _PostJobProcessed(pJob);
  _EndCurrentJob(SeqNo);
}

I32 CDeviceQueue::_DropUnprotectedJobs() {
  // Covers all rings, the unserved ones too, and holds the mutex throughout, so no job is added or
  // taken during the walk. The jobs keep their slots until taken. The result counts newly dropped
  // jobs, so a second call with nothing new queued returns 0.
  std::lock_guard<std::mutex> Lock(_QueueMutex);
  I32 n = 0;
  for (I32 Prio = 0; Prio < NUM_RINGS; Prio++) {
    const RING_STATE& Ring = _aRing[Prio];
    for (U32 i = 0; i < Ring.NumQueued; i++) {
      DEVICE_JOB* pSlot = &_aaJob[Prio][(Ring.ReadPos + i) % RING_SIZE];
      U32 Flags = _LoadFlags(pSlot);
      if (!(Flags & DEVJOB_FLAG_PENDING) || (Flags & DEVJOB_FLAG_PROTECTED)) continue;
      _ClearFlags(pSlot, DEVJOB_FLAG_PENDING);
      n++;
    }
  }
  return n;
}

bool CDeviceQueue::_ProcessNextJob() {
  // Returns false only when no ring offers a job; a skipped job also returns true, so a caller can
  // repeat the call until the queue is drained.
  DEVICE_JOB* pJob = nullptr;
  I32 Pos = _DequeueJob(&pJob);
  if (Pos < 0) return false;
  _TakeJob(pJob, Pos);
  I32 Valid = ValidateJob(pJob);
  if (Valid != 1) {
    LOG_Warning(
        QStringLiteral("Processing of invalid job queue entry was skipped. Reason: %1").arg(Valid));
    _FreeTakenJob(pJob);
    return true;
  }
  // The bit is tested once, after the job has left the window; a flush from then on no longer
  // reaches it.
  if (!(_LoadFlags(pJob) & DEVJOB_FLAG_PENDING)) {
    _FreeTakenJob(pJob);
    return true;
  }
  _CompleteJob(pJob, _PrepareJob(pJob));
  return true;
}

//
// Completions the device thread builds itself
//

// The next free slot after the last one taken; null when every slot still waits for the GUI.
DEVICE_JOB* CDeviceQueue::_ClaimCompletionSlot(const DEVICE_JOB* pJob) {
  // Finding and filling the slot happen under one lock, so two posting threads cannot claim the
  // same one.
  std::lock_guard<std::mutex> Lock(_CompletionMutex);
  // Running from 1 to RING_SIZE tests each slot once and the last one taken at the very end: from
  // index 0 the search starts at slot 1 and finishes at slot 0.
  for (U32 i = 1; i <= RING_SIZE; i++) {
    U32 Index = (_CompletionIndex + i) % RING_SIZE;
    DEVICE_JOB* pSlot = &_aCompletion[Index];
    if (_LoadType(pSlot) != 0) continue;
    _CompletionIndex = Index;
    _CompletionUsedEnd = std::max(_CompletionUsedEnd, Index + 1);
    _StoreSlot(pSlot, *pJob);
    return pSlot;
  }
  return nullptr;
}

void CDeviceQueue::_PostCompletedJob(const DEVICE_JOB* pJob) {
  if (pJob == nullptr || pJob->JobType <= 0 || pJob->JobType >= JT_LAST) return;
  if (abSuppressCompletion[pJob->JobType].load() != 0) return;
  DEVICE_JOB* pSlot = _ClaimCompletionSlot(pJob);
  if (pSlot == nullptr) {
    LogWarnMsg("Job %s completion dropped. Completion queue is full.",
               GetJobTypeName(pJob->JobType));
    // A claimed slot would have taken over the buffers; with none free they are released here, and
    // the pointers left in the caller's record must not be used again.
    _FreeDynParas(pJob);
    return;
  }
  _PostJobProcessed(pSlot);
}

void CDeviceQueue::_PostInternalJob(I32 JobType, I32 Status, U64 Para0, U64 Result, U64 Result2,
                                    U64 Owner) {
  // Starts from zeros, so the record has no buffers, no pending bit and sequence number 0, which
  // no queued job has because the counter starts at 1.
  DEVICE_JOB Job = {};
  Job.JobType = JobType;
  Job.Status = Status;
  Job.Para0 = Para0;
  Job.Result = Result;
  Job.Result2 = Result2;
  Job.Result3 = Owner;
  if (JobType == JT_RESET) Job.Flags |= DEVJOB_FLAG_AFTER_RESET;
  _PostCompletedJob(&Job);
}

//
// Waits
//

template <typename DONE>
U64 CDeviceQueue::_WaitUntil(DONE IsDone, U64 SeqNo, I32 JobType, bool ProcessGuiEvents,
                             I32 TimeoutMs) {
  if (TimeoutMs < 0) TimeoutMs = _GetDefaultJobTimeout(JobType);
  const U32 Start = OSUTIL_GetTime();
  for (;;) {
    // Tested before the stop and the timeout, so work that is already done counts as success even
    // with a timeout of 0.
    if (IsDone()) return SeqNo;
    if (_IsStopping()) return ~0ULL;
    // The unsigned difference stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 it gives
    // 32 ms.
    if (OSUTIL_GetTime() - Start > (U32)TimeoutMs) {
      LogWarnMsg("Timeout while waiting for Job %s", GetJobTypeName(JobType));
      return ~0ULL;
    }
    if (ProcessGuiEvents) _ProcessGuiEvents();
    QThread::yieldCurrentThread();
  }
}

U64 CDeviceQueue::_WaitForQueuedJobOrTO(I32 Prio, I32 Pos, bool ProcessGuiEvents, I32 TimeoutMs) {
  if (Pos < 0 || Pos >= RING_SIZE || Prio < 0 || Prio >= NUM_RINGS) {
    LogWarnMsg("Job not scheduled. Queue is full.");
    return 0;
  }
  const DEVICE_JOB* pSlot = &_aaJob[Prio][Pos];
  // Number and type are read before waiting, because the slot may be emptied as soon as its
  // completion is posted.
  const U64 SeqNo = _LoadSeqNo(pSlot);
  const I32 JobType = _LoadType(pSlot);
  const bool IsStep = DEVJOB_IsStepType(JobType);
  // The pending bit clears just before the completion is posted: the job counts as done once
  // the device thread has also let go of it, so that its completion stands in the event ring.
  auto IsDone = [this, pSlot, IsStep, SeqNo] {
    if (_LoadFlags(pSlot) & DEVJOB_FLAG_PENDING) return false;
    if (_IsCurJobRunning.load() && _CurJobSeqNo.load() == SeqNo) return false;
    // A step counts as done only when no source step is active any more, even if its own job has
    // finished.
    return !IsStep || !_IsSourceStepActive();
  };
  return _WaitUntil(IsDone, SeqNo, JobType, ProcessGuiEvents, TimeoutMs);
}

U64 CDeviceQueue::_WaitForCurrentJobOrTO(U64 SeqNo, bool ProcessGuiEvents, I32 TimeoutMs) {
  // Done when nothing runs or when the marker names another job, so a following job does not
  // prolong the wait.
  auto IsDone = [this, SeqNo] { return !_IsCurJobRunning.load() || _CurJobSeqNo.load() != SeqNo; };
  return _WaitUntil(IsDone, 1, _CurJobType.load(), ProcessGuiEvents, TimeoutMs) == 1 ? 1 : ~0ULL;
}

U64 CDeviceQueue::WaitForJobCompletionOrTO(I32 JobType, bool ProcessGuiEvents, I32 TimeoutMs) {
  I32 Prio = -1, Pos = -1;
  {
    std::lock_guard<std::mutex> Lock(_QueueMutex);
    for (I32 p = 0; p < NUM_SERVED_RINGS && Pos < 0; p++) {
      // Nothing is skipped, so the oldest match of the first ring that has one is chosen.
      I32 n = 0;
      Pos = _FindInRing(JobType, p, &n);
      Prio = p;
    }
    if (Pos >= 0) {
      const DEVICE_JOB* pSlot = &_aaJob[Prio][Pos];
      // A flushed job will post no completion, so it is not waited for.
      if (ValidateJob(pSlot) != 1 || !(_LoadFlags(pSlot) & DEVJOB_FLAG_PENDING)) Pos = -1;
    }
  }
  if (Pos >= 0) {
    QString Args = QStringLiteral("JobType=%1 ProcessGuiEvents=%2 TimeoutMS=%3")
                       .arg(QString::fromLatin1(GetJobTypeName(JobType)))
                       .arg(ProcessGuiEvents ? 1 : 0)
                       .arg(TimeoutMs);
    LOG_FileOnly(QStringLiteral("Entering CDevice::WaitForJobCompletionOrTO, ") + Args);
    U64 Result = _WaitForQueuedJobOrTO(Prio, Pos, ProcessGuiEvents, TimeoutMs);
    LOG_FileOnly(QStringLiteral("Leaving CDevice::WaitForJobCompletionOrTO, ") + Args);
    return Result;
  }
  if (IsJobExecuting(JobType)) {
    U64 SeqNo = _CurJobSeqNo.load();
    _WaitForCurrentJobOrTO(SeqNo, ProcessGuiEvents, TimeoutMs);
    return SeqNo;
  }
  // No pending or running job of the type was found, so there is nothing to wait for and the call
  // returns at once.
  return 1;
}
