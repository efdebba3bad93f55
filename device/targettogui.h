// TargetToGUI_: events from the device thread (and any other thread) to the GUI thread.
//
// Posters put flat records into one ring of 10,000 slots; the GUI thread takes them out
// (CDeviceEventWorker, the start-up drain) and calls the matching operation of every
// registered CDeviceEventListener. A job completion travels as a pointer to its record,
// which is freed after dispatch. A text (log, status, progress line) is stored beside its
// event slot, cut to 1,000 characters, and lives until its event was taken, so a burst of
// texts never overwrites one that is still on its way.
//
// A slot is empty (Type 0), claimed under the write mutex, published by storing Type last
// (release), taken under the read mutex and emptied by clearing Type last (release).
#pragma once

#include "core/types.h"

struct DEVICE_JOB;
class CDeviceEventWorker;

// The event types. Columns: enumerator, number (10 has no type).
// clang-format off
#define DEVEVENT_TYPE_LIST(X) \
  X(DE_JOB_PROCESSED,            1) \
  X(DE_EVAL_BP_CONDITION,        2) \
  X(DE_CONFIG_PARAM_CHANGED,     3) \
  X(DE_INST_TRACE_START_FAILED,  4) \
  X(DE_CONNECTION_LOST,          5) \
  X(DE_ABOUT_TO_DISCONNECT,      6) \
  X(DE_ABOUT_TO_RESUME,          7) \
  X(DE_ABOUT_TO_STEP,            8) \
  X(DE_ENDIANESS_CHANGED,        9) \
  X(DE_LOG_MSG,                 11) \
  X(DE_SET_STATUS_MSG,          12) \
  X(DE_SET_PROGRESS_MSG,        13) \
  X(DE_START_PROGRESS,          14) \
  X(DE_END_PROGRESS,            15) \
  X(DE_SET_PROGRESS_VALUE,      16) \
  X(DE_SEMIHOSTING_REQUEST,     17)
// clang-format on

enum DEVICE_EVENT_TYPES : I32 {
#define DEVEVENT_ENUM(Name, Num) Name = Num,
  DEVEVENT_TYPE_LIST(DEVEVENT_ENUM)
#undef DEVEVENT_ENUM
      DE_NUM_TYPES = 17, // posters are indexed by type - 1
};

struct DEVICE_EVENT {
  I32 Type;  // DEVICE_EVENT_TYPES; 0 marks an empty slot
  U64 pData; // a DEVICE_JOB*, a text slot, or the first argument, by type
  U64 Arg1;  // second argument, by type
};

enum {
  TARGETTOGUI_RING_SIZE = 10000,   // event slots
  TARGETTOGUI_MAX_TEXT_LEN = 1000, // characters kept of a text
  TARGETTOGUI_BATCH = 10,          // events dispatched per worker tick
  TARGETTOGUI_DRAIN_MS = 5000,     // the start-up drain stops after this time
};

// The posters; any thread. 0 queued, -1 when the ring was full. A text may be null (an
// empty text is delivered); texts are data, never formats.
I32 TargetToGUI_PostJobProcessed(DEVICE_JOB* pJob); // also the ValidateJob code when not 1
I32 TargetToGUI_PostEvalBPCondition(U64 PC);
I32 TargetToGUI_PostConfigParamChanged(I32 ParamId, I32 Value);
I32 TargetToGUI_PostInstTraceStartFailed(I32 a, I32 b);
I32 TargetToGUI_PostConnectionLost();
I32 TargetToGUI_PostAboutToDisconnect();
I32 TargetToGUI_PostAboutToResume(I32 ResumeMode);
I32 TargetToGUI_PostAboutToStep();
I32 TargetToGUI_PostEndianessChanged(I32 PrevDataOrder, I32 PrevCodeOrder);
I32 TargetToGUI_PostLogMsg(const char* sText, U32 Flags);
I32 TargetToGUI_PostStatusMsg(const char* sText);
I32 TargetToGUI_PostProgressMsg(const char* sText);
I32 TargetToGUI_PostStartProgress(I32 Min, I32 Max);
I32 TargetToGUI_PostEndProgress();
I32 TargetToGUI_PostProgressValue(I32 Value);
I32 TargetToGUI_PostSemihostingRequest(U64 Op, U64 ParamBlockAddr);

// The table of posters, indexed by event type - 1; null for numbers without a type.
struct TARGETTOGUI_POSTERS {
  I32 (*pfJobProcessed)(DEVICE_JOB*);
  I32 (*pfEvalBPCondition)(U64);
  I32 (*pfConfigParamChanged)(I32, I32);
  I32 (*pfInstTraceStartFailed)(I32, I32);
  I32 (*pfConnectionLost)();
  I32 (*pfAboutToDisconnect)();
  I32 (*pfAboutToResume)(I32);
  I32 (*pfAboutToStep)();
  I32 (*pfEndianessChanged)(I32, I32);
  void* pReserved10;
  I32 (*pfLogMsg)(const char*, U32);
  I32 (*pfStatusMsg)(const char*);
  I32 (*pfProgressMsg)(const char*);
  I32 (*pfStartProgress)(I32, I32);
  I32 (*pfEndProgress)();
  I32 (*pfProgressValue)(I32);
  I32 (*pfSemihostingRequest)(U64, U64);
};
static_assert(sizeof(TARGETTOGUI_POSTERS) == DE_NUM_TYPES * sizeof(void*),
              "one poster per event type number");
const TARGETTOGUI_POSTERS* TargetToGUI_GetPosters();

// The GUI side; GUI thread only.
//
// Takes and dispatches up to MaxEvents events; the number taken. With StopAfterSeqNo, stops
// once the completion of that job has been dispatched.
I32 TargetToGUI_DispatchBatch(I32 MaxEvents, U64 StopAfterSeqNo = 0);
// Dispatches batches until one takes nothing or 5000 ms have passed; the number dispatched.
I32 TargetToGUI_DrainEvents();
// Waits until IsDone() holds, delivering the device's events itself in each pass (up to
// MaxEvents), so that the wait ends also inside a hook that a device event runs, where the
// event timer does not fire again until it returns. Timers and queued signals go on, user input
// does not. False after TimeoutMs or when the application exits.
typedef bool TARGETTOGUI_DONE_FUNC(void* pContext);
bool TargetToGUI_WaitUntil(TARGETTOGUI_DONE_FUNC* pfIsDone, void* pContext, int TimeoutMs,
                           I32 MaxEvents);
template <typename FN> bool TargetToGUI_WaitFor(FN IsDone, int TimeoutMs, I32 MaxEvents) {
  return TargetToGUI_WaitUntil([](void* p) { return (*(FN*)p)(); }, &IsDone, TimeoutMs, MaxEvents);
}
// Whether a step completion waits among the next 10 queued events.
bool TargetToGUI_IsStepEventQueued();
// Whether the event is a step's completion.
bool TargetToGUI_IsStepEvent(const DEVICE_EVENT* pEvent);
// The GUI's look at each event just before the batch dispatches it, and (with null) after a batch
// that dispatched any: work it left to the next event or the batch's end runs there, before the
// event loop paints. One hook, installed by its user; null removes it.
typedef void TARGETTOGUI_EVENT_HOOK(const DEVICE_EVENT* pNext);
void TargetToGUI_SetEventHook(TARGETTOGUI_EVENT_HOOK* pfHook);
// Whether a batch is being dispatched (a device event's listeners run).
bool TargetToGUI_IsDispatching();
// Whether a job completion is to be skipped: a connection or reset superseded, a halt or step
// the device has moved on from, a trace start whose session has ended.
bool TargetToGUI_IsJobEventStale(const DEVICE_JOB* pJob);
// Delivers a completion to the listeners (without freeing it).
void TargetToGUI_DeliverJobEvent(DEVICE_JOB* pJob);
// Calls OnDeviceJobProcessed of every listener in list order.
void TargetToGUI_BroadcastJob(DEVICE_JOB* pJob);

// The worker that the GUI side restarts after each put; installed by its owner, null to remove.
void TargetToGUI_SetWorker(CDeviceEventWorker* pWorker);
