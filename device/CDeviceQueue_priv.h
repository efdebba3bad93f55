// Internals of the job queue for white-box tests.
#pragma once

#include <cstddef>

#include "device/CDeviceQueue.h"

// Allocation of dynamic parameters (calloc by default; null restores it), so that a test can
// make an allocation fail.
typedef void* DEVJOB_CALLOC_FUNC(size_t NumItems, size_t ItemSize);
void DEVJOB_SetCallocFunc(DEVJOB_CALLOC_FUNC* pfCalloc);

// Read access to the rings and the current-job marker.
struct DEVQUEUE_PEEK {
  static DEVICE_JOB* Slot(CDeviceQueue* pQueue, I32 Prio, I32 Pos) {
    return &pQueue->_aaJob[Prio][Pos];
  }
  static DEVICE_JOB* CompletionSlot(CDeviceQueue* pQueue, I32 Index) {
    return &pQueue->_aCompletion[Index];
  }
  static U32 ReadPos(CDeviceQueue* pQueue, I32 Prio) {
    std::lock_guard<std::mutex> Lock(pQueue->_QueueMutex);
    return pQueue->_aRing[Prio].ReadPos;
  }
  static U32 WritePos(CDeviceQueue* pQueue, I32 Prio) {
    std::lock_guard<std::mutex> Lock(pQueue->_QueueMutex);
    return pQueue->_aRing[Prio].WritePos;
  }
  static U32 NumQueued(CDeviceQueue* pQueue, I32 Prio) {
    std::lock_guard<std::mutex> Lock(pQueue->_QueueMutex);
    return pQueue->_aRing[Prio].NumQueued;
  }
  static bool IsCurrentJobRunning(CDeviceQueue* pQueue) { return pQueue->_IsCurJobRunning.load(); }
  static void EndCurrentJob(CDeviceQueue* pQueue, U64 SeqNo) { pQueue->_EndCurrentJob(SeqNo); }
};
