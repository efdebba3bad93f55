// TIMELINE_ internals: the function table, the call-level state machine and the run and
// segment lists, for the module's sources and white-box tests.
#pragma once

#include "core/chunkbuf.h"
#include "core/vec.h"
#include "gui/windows/timeline/timeline.h"

enum : U32 {
  TIMELINE_MAX_SNAPSHOTS = 10, // nested handler entries remembered
  TIMELINE_START_LEVEL = 127,  // level of a run's first function
  TIMELINE_TOP_LEVEL = 254,    // highest call level
};

// Function indexes that are no table entry.
enum : I32 {
  TIMELINE_FUNC_NONE = -1,   // outside every function
  TIMELINE_FUNC_UNSEEN = -2, // no function seen yet
};

// Kinds of a change of function.
enum TIMELINE_KIND : int {
  TIMELINE_KIND_CALL = 1,           // call
  TIMELINE_KIND_JUMP = 2,           // jump or fall-through at the same depth
  TIMELINE_KIND_RETURN = 3,         // return
  TIMELINE_KIND_ENTRY = 4,          // exception or other asynchronous entry
  TIMELINE_KIND_HANDLER_RETURN = 5, // return from a handler
  TIMELINE_KIND_OUTSIDE_ENTRY = 6,  // entry into code outside every function
  TIMELINE_KIND_OUTSIDE_RETURN = 7, // return from code outside every function
};

// One entry of the function table.
struct TIMELINE_FUNC {
  I32 SymIdx;   // ELF symbol index; -1 when the program file is not open
  U64 Start;    // first address (relocated)
  U64 End;      // Start + size: the function covers Start to End - 1
  U8 IsHandler; // an exception handler of the vector table
};

// The state of the call-level machine; the snapshots are copies of it.
struct TIMELINE_STATE {
  U64 CurAddr;                              // address just reached; all ones before the first
  U64 PrevAddr;                             // address before CurAddr; all ones before the second
  U64 Step;                                 // step of CurAddr in the run
  I32 CurFunc;                              // function of CurAddr
  I32 PrevFunc;                             // function of PrevAddr
  I32 ExpectedFunc;                         // function a return is expected to reach
  U8 SnapDepth;                             // snapshots on the stack
  U8 Level;                                 // current call level
  U8 MinLevel;                              // lowest level reached in the run
  TIMELINE_REC Levels[TIMELINE_NUM_LEVELS]; // the open record of each level
};

// Where two segments meet.
struct TIMELINE_MARK {
  U64 Pos;    // step in its run (always 0)
  U64* pBase; // base offset of its run
};

// A set of per-level record lists.
typedef VEC_PTR TIMELINE_LEVEL_LISTS[TIMELINE_NUM_LEVELS];

// The module state.
struct TIMELINE_MODULE {
  VEC_PTR Funcs;             // TIMELINE_FUNC*, ascending Start
  VEC_U64** papHandlerCalls; // per function: indexes the handler calls, or null
  U32 NumHandlerCallLists;   // entries of papHandlerCalls
  const void* pLastLess;     // last-smaller slot shared by the module's comparators
  TIMELINE_STATE Cur;        // the current state
  TIMELINE_STATE Saved;      // state before the latest address in a handler or outside
  TIMELINE_STATE aSnap[TIMELINE_MAX_SNAPSHOTS]; // nested entries
  TIMELINE_LEVEL_LISTS aRunRes;                 // records of the run just processed
  bool Abort;                                   // a handler return left the levels known in the run
  VEC_U64 Pending;                              // addresses not processed yet, newest first
  U64 TotalAddrs;                               // addresses handed in since the reset
  U64 TotalSteps;                               // lengths of the completed runs
  U8 LowestLevel;                               // lowest level with records
  U8 HighestLevel;                              // highest level with records
  U8 HasMarks;                                  // the mark list is not empty
  TIMELINE_SPLIT_PROVIDER* pfProvider;          // fills Split
  TIMELINE_SPLIT_ADDRS Split;                   // the split addresses
  CHUNKBUF RunOffsets;                          // U64 base offset per run, oldest run last
  TIMELINE_LEVEL_LISTS aCurSeg;                 // records of the segment being built
  TIMELINE_LEVEL_LISTS aFinSeg;                 // records of the closed segments
  VEC_PTR Marks;                                // TIMELINE_MARK*, ascending position
  U64 PrevOldestAddr;                           // oldest address of the previous run
  I64 SampledDataEnd;                           // end of the sampled data (ps)
  U64 RunTimeMs;                                // run time of the target (ms)
};

extern TIMELINE_MODULE _TL;

// Function table.
I32 _TIMELINE_AddFunc(I32 SymIdx, U64 Start, U64 End, U8 IsHandler); // appends; keeps order
void _TIMELINE_BuildHandlerCallLists();
I32 _TIMELINE_FindFunc(U64 Addr);
bool _TIMELINE_HandlerCallsFunc(U32 Handler, U32 Func);
int _TIMELINE_ClassifyTransfer(U64 Cur, U64 Prev, I32 CurFunc, I32 PrevFunc, I32 Expected);
// One run (newest first); 0, or the steps taken before the abort.
U64 _TIMELINE_ProcessRun(U32 n, const U64* paAddrs, bool EndsAtSplit);

// Runs and segments (timeline_runs.cpp).
void _TIMELINE_InitRunFeeding(); // the pending list, the run offsets and the mark list
void _TIMELINE_FreeRunFeeding();
void _TIMELINE_StoreRecord(const TIMELINE_REC* pRec); // a closed record into the run results
// The end of a completed run: merge, remember its oldest address, close the segment at a split.
void _TIMELINE_FinishRun(U32 n, const U64* paAddrs, bool EndsAtSplit);
void _TIMELINE_UpdateLevelRange();
// Frees the arrays of the lists (and their records) and zeroes the lists.
void _TIMELINE_ClearLists(TIMELINE_LEVEL_LISTS* paLists, bool FreeRecords);
