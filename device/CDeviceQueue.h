// CDeviceQueue: the prioritised job queue of the device object, its record helpers and the
// waits for a job's completion.
//
// Five rings of job slots (0 high, 1 normal, 2 low are served; 3 passed as a ring means the
// type's default ring; 4 is never served), filled by ScheduleJob from any thread and emptied
// one job at a time by the device thread, plus a ring of completions that the device thread
// builds itself. A record stays in its slot from scheduling until the GUI frees it after
// dispatching its completion (FreeJob).
//
// The device object owns one, of a derived class that answers the hooks from the device
// (target state, the operations, delivery of completions and log lines to the GUI); the
// defaults give a target that is not connected and operations that fail. Tests derive from
// it too, so that the queue is driven from their own threads. The rings live inside the
// object (about 9 MB): create it, or its owner, on the heap.
//
// Shared state: the queue mutex guards the read and write positions and the claiming of a
// slot. The pending bit, the current-job marker and the suppression bytes are atomics, read
// by waiting threads without the mutex. A slot's JobType, SeqNo and Flags are accessed
// atomically; JobType is written last when a record is stored and last when it is freed, so
// that a slot seen free is zero and a slot seen occupied is complete.
#pragma once

#include <atomic>
#include <cstdarg>
#include <mutex>

#include "core/types.h"
#include "device/devjob.h"

class CDeviceQueue {
public:
  enum : I32 {
    NUM_RINGS = 5,        // rings 0 to 4
    NUM_SERVED_RINGS = 3, // rings 0, 1 and 2 are served, in that order
    RING_SIZE = 10000,    // slots per ring and of the completion ring
    PRIO_DEFAULT = 3,     // as a ring argument: the type's default ring
  };

  CDeviceQueue();
  // Frees the buffers of the records still held in the rings.
  virtual ~CDeviceQueue();
  CDeviceQueue(const CDeviceQueue&) = delete;
  CDeviceQueue& operator=(const CDeviceQueue&) = delete;

  // Per-type properties of the job type table.
  static I32 _GetDefaultJobPrio(I32 JobType);
  static I32 _GetDefaultJobTimeout(I32 JobType); // milliseconds
  static I32 _GetMaxQueuedJobs(I32 JobType);     // 0 = no limit
  static bool _JobNeedsDynParam(I32 JobType);
  static const char* GetJobTypeName(I32 JobType);
  static bool _IsJobSlotFree(const DEVICE_JOB* pJob);

  // Drops the GUI events still queued for records of the rings, whose memory goes with the
  // queue; returns how many were dropped.
  I32 DropGuiEvents() const;

  // Record helpers; any thread, none takes the queue mutex.
  //
  // 1 valid; 0 null; -1 type 0; -2 not a slot of the rings or of the completion ring; -3
  // dynamic parameter 0 missing where the type needs it.
  I32 ValidateJob(const DEVICE_JOB* pJob) const;
  // Allocates Length + 1 zeroed bytes as dynamic parameter Index; 0 or -1.
  I32 AllocJobDynParam(DEVICE_JOB* pJob, U32 Index, U64 Length);
  // AllocJobDynParam, then copies Length bytes from pSrc when it is non-null.
  I32 SetJobDynParam(DEVICE_JOB* pJob, U32 Index, U64 Length, const void* pSrc);
  // Frees the owned buffers and zeroes a record of the rings; nothing for other records.
  void FreeJob(DEVICE_JOB* pJob);
  // Frees the buffers a record owns and clears them: a record built but never scheduled.
  static void ReleaseDynParams(DEVICE_JOB* pJob);

  // Copies the record into ring Prio (0..2, or PRIO_DEFAULT); 0, or -1 when refused. On
  // success the queued copy owns the buffers; a refusal for a full ring or a type limit
  // frees them and clears them in the caller's record.
  I32 ScheduleJob(DEVICE_JOB* pJob, I32 Prio);
  // The sequence number that the calling thread's last accepted ScheduleJob stamped, 0 before
  // any; so that a caller of an asynchronous front end can recognise its job's reports.
  static U64 GetLastScheduledSeqNo();
  // The sequence number of the job the device thread runs now, 0 when none.
  U64 GetCurrentJobSeqNo() const { return _IsCurJobRunning.load() ? _CurJobSeqNo.load() : 0; }
  // Whether the device thread runs a job of the type (or JT_ANY, JT_STEP_ANY) now: taken from
  // its ring and not yet ended.
  bool IsJobExecuting(I32 JobType) const;
  // Whether at least Count jobs of the type are queued in its default ring (JT_STEP_ANY:
  // of one of the step types, each counted by itself, in ring 0).
  bool IsJobScheduled(I32 JobType, I32 Count);
  // Position of the n-th queued job of the type (or JT_ANY, JT_STEP_ANY) in ring *pPrio
  // (PRIO_DEFAULT: the type's default ring) or, with pPrio null or negative, in rings 0, 1
  // and 2 in turn; stores the ring where it was found; -1 when there are fewer.
  I32 _FindQueuedJob(I32 JobType, I32* pPrio, I32 n);

  // Device thread. The first job at a read position of rings 0, 1, 2; its position, -1 when
  // none. The read position is advanced by _TakeJob.
  I32 _DequeueJob(DEVICE_JOB** ppJob);
  // Records the job in the current-job marker and advances its ring's read position past it.
  void _TakeJob(DEVICE_JOB* pJob, I32 Pos);
  // Flushes for the job's type, then runs it; the job's result.
  I32 _PrepareJob(DEVICE_JOB* pJob);
  // Status from the result; frees the job or posts its completion.
  void _CompleteJob(DEVICE_JOB* pJob, I32 Result);
  // Posts a record the device thread built itself, through the completion ring.
  void _PostCompletedJob(const DEVICE_JOB* pJob);
  // Owner: for a stop report, the sequence number of the job whose stop it is (Result3).
  void _PostInternalJob(I32 JobType, I32 Status, U64 Para0, U64 Result, U64 Result2, U64 Owner = 0);
  // Takes, checks, runs and completes the next job; false when no job was queued.
  bool _ProcessNextJob();

  // Waits (any thread but the device thread); time-outs in ms, -1 = the type's default.
  // 1 when nothing of the type is queued or running; otherwise the job's sequence number,
  // or -1 (all ones) on time-out or when the device thread stops.
  U64 WaitForJobCompletionOrTO(I32 JobType, bool ProcessGuiEvents, I32 TimeoutMs);
  U64 _WaitForQueuedJobOrTO(I32 Prio, I32 Pos, bool ProcessGuiEvents, I32 TimeoutMs);
  U64 _WaitForCurrentJobOrTO(U64 SeqNo, bool ProcessGuiEvents, I32 TimeoutMs);

  // The device layer's log channel: debug lines (0x1019), warnings (0x101A), info lines
  // (0x1041), errors (0x1044).
  void LogDebugMsg(const char* sFormat, ...) __attribute__((format(printf, 2, 3)));
  void LogInfoMsg(const char* sFormat, ...) __attribute__((format(printf, 2, 3)));
  void LogWarnMsg(const char* sFormat, ...) __attribute__((format(printf, 2, 3)));
  void LogErrorMsg(const char* sFormat, ...) __attribute__((format(printf, 2, 3)));
  // Logs "<Operation>: YELKIN API call failed" as a device warning, or error; returns -1.
  I32 LogApiCallFailed(const char* sOperation, bool IsError = false);
  // The four kinds of line of the channel, for the owner's own formatting front ends.
  enum LOG_KIND : I32 { LOG_DEBUG, LOG_WARN, LOG_INFO, LOG_ERROR };
  void LogV(LOG_KIND Kind, const char* sFormat, va_list Args);

  // While the byte of a type is 1, its completions are freed instead of posted.
  std::atomic<U8> abSuppressCompletion[JT_LAST];
  // Jobs freed by FreeJob.
  std::atomic<U64> NumFreedJobs{0};

protected:
  // Hooks of the device object.
  virtual bool IsTargetHalted() { return false; }
  virtual bool _IsSourceStepActive() { return false; }
  // True when the device thread has stopped or was told to stop.
  virtual bool _IsStopping() { return false; }
  // The cached PC, all ones while its status is not valid.
  virtual U64 _GetCurrentPC() { return ~0ULL; }
  // Re-reads PC and SP after registers were written.
  virtual void OnStepped() {}
  // Runs the type's operation; -1 here, where no device runs operations.
  virtual I32 _ExecuteJob(DEVICE_JOB* pJob);
  // Hands a completed record to the GUI, which frees it with FreeJob after dispatch.
  virtual void _PostJobProcessed(DEVICE_JOB* pJob) = 0;
  // Wakes the device thread after a scheduling attempt.
  virtual void _SignalWake() {}
  // Delivers pending events of the GUI thread while a wait loops on it.
  virtual void _ProcessGuiEvents();
  // Writes one device log line.
  virtual void _PostLogMsg(U32 Flags, const char* sText);

  // Clears the pending bit of every unprotected queued job of all rings; they are freed
  // without report when taken. Returns how many were cleared.
  I32 _DropUnprotectedJobs();

private:
  friend struct DEVQUEUE_PEEK;

  struct RING_STATE {
    U32 ReadPos;   // first queued slot
    U32 WritePos;  // next slot to claim
    U32 NumQueued; // slots from ReadPos on that are queued; tells a full ring from an empty one
    U32 UsedEnd;   // slots from here on were never written: still zero, their pages untouched
  };

  I32 _CountQueued(I32 JobType, I32 Prio) const;
  I32 _FindInRing(I32 JobType, I32 Prio, I32* pn) const;
  void _RefuseJob(DEVICE_JOB* pJob, const char* sReason, I32 Prio, U32 WritePos,
                  const RING_STATE* paState);
  void _FlushRing(I32 Prio, I32 JobType);
  void _FreeTakenJob(DEVICE_JOB* pJob);
  void _EndCurrentJob(U64 SeqNo);
  DEVICE_JOB* _ClaimCompletionSlot(const DEVICE_JOB* pJob);
  template <typename DONE>
  U64 _WaitUntil(DONE IsDone, U64 SeqNo, I32 JobType, bool ProcessGuiEvents, I32 TimeoutMs);

  std::mutex _QueueMutex;                    // guards _aRing and _NextSeqNo
  RING_STATE _aRing[NUM_RINGS];              // positions of each ring
  U64 _NextSeqNo;                            // stamped into the next scheduled job
  std::atomic<U64> _CurJobSeqNo{0};          // current-job marker: sequence number,
  std::atomic<I32> _CurJobType{0};           // its type,
  std::atomic<bool> _IsCurJobRunning{false}; // and whether it is executing
  std::mutex _CompletionMutex;               // guards _CompletionIndex and slot claims
  U32 _CompletionIndex;                      // last completion slot taken
  U32 _CompletionUsedEnd = 0;                // completion slots from here on never written
  // The job rings and the completion ring, zeroed memory from calloc: a slot's page is only
  // taken into memory when the ring first reaches it.
  DEVICE_JOB (*_aaJob)[RING_SIZE]; // NUM_RINGS rings
  DEVICE_JOB* _aCompletion;        // RING_SIZE slots
};
