// The job type table and the per-type properties derived from it.
#include "device/devjob.h"

#include <cstring>

#include "device/CDeviceQueue.h"
#include "device/devexec.h"

namespace {

// The rows are filled by position from the DEVJOB_INFO macro, so the field order here must stay
// that of its initializer.
struct JOB_TYPE_INFO {
  const char* sName;        // enumerator text
  I32 Prio;                 // default ring
  I32 TimeoutMs;            // default wait time-out
  I32 MaxQueued;            // most queued jobs of the type, 0 = no limit
  bool NeedsDyn;            // dynamic parameter 0 required
  const char* sOperation;   // device operation, "" = none
  DEVJOB_EXEC_FUNC* pfExec; // executor, null = none or not built yet
};

// clang-format off
const JOB_TYPE_INFO _aTypeInfo[] = {
  {"", 2, 5000, 0, false, "", nullptr}, // 0: no type
#define DEVJOB_INFO(Name, Num, Ring, Timeout, Max, Dyn, Op, Exec) \
  {#Name, Ring, Timeout, Max, Dyn != 0, Op, Exec},
  DEVJOB_TYPE_LIST(DEVJOB_INFO)
#undef DEVJOB_INFO
};
// clang-format on

// The table lists the types by number without gaps, so a type indexes its row.
static_assert(sizeof(_aTypeInfo) / sizeof(_aTypeInfo[0]) == JT_LAST + 1, "one row per job type");
constexpr I32 _aOrder[] = {
#define DEVJOB_NUM(Name, Num, Ring, Timeout, Max, Dyn, Op, Exec) Num,
    DEVJOB_TYPE_LIST(DEVJOB_NUM)
#undef DEVJOB_NUM
};
// The row count alone would accept swapped or repeated numbers, so this compares each entry with
// its position: entry 6 must hold 7, JT_STEP_INST.
constexpr bool _IsInOrder() {
  for (I32 i = 0; i < JT_LAST; i++) {
    if (_aOrder[i] != i + 1) return false;
  }
  return true;
}
static_assert(_IsInOrder(), "job types are listed by number, without gaps");

const JOB_TYPE_INFO* _GetInfo(I32 JobType) {
  // Type 0 and JT_LAST have rows of their own, so null comes back only for numbers below 0 or
  // above 66.
  if (JobType < 0 || JobType > JT_LAST) return nullptr;
  return &_aTypeInfo[JobType];
}

} // namespace

void DEVJOB_RegisterMetaType() {
  qRegisterMetaType<DEVICE_JOB>("DEVICE_JOB");
  qRegisterMetaType<DEVICE_JOB*>("DEVICE_JOB*");
}

I32 CDeviceQueue::_GetDefaultJobPrio(I32 JobType) {
  const JOB_TYPE_INFO* pInfo = _GetInfo(JobType);
  // A number outside the table gets the normal ring 1, whereas type 0 gets the low ring 2 from its
  // row.
  return pInfo ? pInfo->Prio : 1;
}

I32 CDeviceQueue::_GetDefaultJobTimeout(I32 JobType) {
  const JOB_TYPE_INFO* pInfo = _GetInfo(JobType);
  return pInfo ? pInfo->TimeoutMs : 5000;
}

I32 CDeviceQueue::_GetMaxQueuedJobs(I32 JobType) {
  const JOB_TYPE_INFO* pInfo = _GetInfo(JobType);
  return pInfo ? pInfo->MaxQueued : 0;
}

bool CDeviceQueue::_JobNeedsDynParam(I32 JobType) {
  const JOB_TYPE_INFO* pInfo = _GetInfo(JobType);
  return pInfo && pInfo->NeedsDyn;
}

const char* CDeviceQueue::GetJobTypeName(I32 JobType) {
  // Must come before the range check, which would turn 66 into "Unknown".
  if (JobType == JT_LAST) return "Last";
  // The bound is 64, so the wildcard JT_ANY (65) has no name either.
  if (JobType < 1 || JobType > JT_SET_EXEC_STATE) return "Unknown";
  if (JobType == JT_AFTER_RESET || JobType == JT_STEP_ANY) return "Unknown";
  return _aTypeInfo[JobType].sName;
}

bool CDeviceQueue::_IsJobSlotFree(const DEVICE_JOB* pJob) {
  if (pJob == nullptr) return false;
  static const DEVICE_JOB Zero = {};
  // The record's fields fill its 152 bytes without padding, so no indeterminate bytes can upset
  // the comparison. One leftover field keeps a slot occupied even when JobType is 0.
  return memcmp(pJob, &Zero, sizeof(Zero)) == 0;
}

DEVJOB_EXEC_FUNC* DEVJOB_GetExecutor(I32 JobType) {
  const JOB_TYPE_INFO* pInfo = _GetInfo(JobType);
  return pInfo ? pInfo->pfExec : nullptr;
}

const char* DEVJOB_GetOperation(I32 JobType) {
  const JOB_TYPE_INFO* pInfo = _GetInfo(JobType);
  return pInfo ? pInfo->sOperation : "";
}

bool DEVJOB_IsStepType(I32 JobType) {
  // Relies on the four step types being numbered consecutively, 7 to 10; the wildcard JT_STEP_ANY
  // (11) falls outside.
  return JobType >= JT_STEP_INST && JobType <= JT_STEP_OUT;
}

bool DEVJOB_MatchesType(I32 JobType, I32 Wanted) {
  // Type 0 marks a free slot, so even the wildcard must not match it.
  if (Wanted == JT_ANY) return JobType != 0;
  if (Wanted == JT_STEP_ANY) return DEVJOB_IsStepType(JobType);
  return JobType == Wanted;
}

U64 DEVJOB_GetStopOwner(const DEVICE_JOB* pJob) {
  if (pJob == nullptr) return 0;
  // With SeqNo 0 and Result3 17 the owner is 17; with SeqNo 5 it is 5, whatever Result3 holds.
  return pJob->SeqNo != 0 ? pJob->SeqNo : pJob->Result3;
}
