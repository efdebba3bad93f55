// TIMELINE_: the call levels of the timeline's code pane, rebuilt from the instruction trace.
//
// The window hands in executed addresses newest first, batch after batch toward older ones.
// The module walks them oldest first and, at every change of function, decodes the
// instruction executed last to tell a call, a return, a jump, or an asynchronous entry into an
// exception handler or into code outside every function. Per call level it keeps records of
// the stretches during which one function ran there. Runs end at split addresses (context
// switches); records of consecutive runs are stitched into segments.
//
// Positions count processed addresses from the oldest (0) toward newer ones; position p is
// trace index TotalSteps - 1 - p. Times are signed picoseconds.
//
// Procedural, module state, no Qt, GUI thread only.
#pragma once

#include "core/types.h"

struct ELF_FILE;

enum : U32 {
  TIMELINE_NUM_LEVELS = 255,      // call levels 0 to 254
  TIMELINE_MAX_SPLIT_ADDRS = 100, // entries of each split-address list
};

// One function at one call level.
struct TIMELINE_REC {
  U8 Level;    // call level, 0 to 254
  I32 FuncIdx; // function index; -1 outside every function
  U64 Start;   // step of the function's first address, relative to *pBase
  U64 End;     // step after the function's last address, relative to *pBase
  U64* pBase;  // base offset of the run that produced the record; null while open
};

// Context-switch addresses; an address found in either list ends a run.
struct TIMELINE_SPLIT_ADDRS {
  U32 NumFuncAddrs;                         // used entries of FuncAddrs
  U32 NumOtherAddrs;                        // used entries of OtherAddrs
  U64 FuncAddrs[TIMELINE_MAX_SPLIT_ADDRS];  // function entries (RTOS switch, user functions)
  U64 OtherAddrs[TIMELINE_MAX_SPLIT_ADDRS]; // the user's plain addresses
};

// Zeroes the record and fills it with the split addresses: 0, or -1 for a null record.
typedef I32 TIMELINE_SPLIT_PROVIDER(TIMELINE_SPLIT_ADDRS* pAddrs);

// ---- Life cycle and feeding ----

// Clears everything, takes the provider read through ppfProvider (may be null), builds the
// function table from the program file and the handler call lists. Returns 0.
I32 TIMELINE_Init(const ELF_FILE* pFile, TIMELINE_SPLIT_PROVIDER* const* ppfProvider);
// Frees every table and result and forgets the provider. Returns 0.
I32 TIMELINE_Deinit();
// Recomputes the exception-handler flags of the function table from the core plug-in.
void TIMELINE_UpdateHandlerFlags();
// Re-evaluates which of the module's context entries are active (the target context changed):
// the exception-handler contexts of the function table.
void TIMELINE_UpdateContextStates();
// Forgets results and pending addresses; keeps the function table and the provider. 0.
I32 TIMELINE_Reset();
// Adds n addresses (newest first) and processes every complete run; the number consumed.
U32 TIMELINE_AddInsts(U32 n, const U64* paAddrs);

// ---- Counters ----
U64 TIMELINE_GetTotalAddrs();  // addresses handed in since the last reset
U64 TIMELINE_GetTotalSteps();  // addresses processed in completed runs
U8 TIMELINE_GetLowestLevel();  // lowest level holding records (127 when none, 0 after reset)
U8 TIMELINE_GetHighestLevel(); // highest level holding records
bool TIMELINE_HasMarks();      // a segment boundary was recorded

// ---- Time base ----

// Inputs the window keeps up to date: the end of the sampled data (ps) and the run time (ms).
void TIMELINE_SetSampledDataEnd(I64 Time);
void TIMELINE_SetRunTimeMs(U64 Ms);
I64 TIMELINE_GetSampledDataEnd();
// The offset of the time origin (0 "CPU Halt", 1 "Program Start") in ps.
U64 TIMELINE_GetTimeOffset(int Origin);
// Trace index (fractional, -1 the present) to ps and back; *pInterpolated gets the store's
// interpolation flag.
I64 TIMELINE_InstIdxToTime(double Index, U8* pInterpolated);
double TIMELINE_TimeToInstIdx(I64 Time);
// The time t, or the time of the oldest instruction of the newest trace block when later.
double TIMELINE_GetEndTime(double Time);
// Removes the first reference within the tolerance of t, else inserts t in order. Returns 0.
I32 TIMELINE_ToggleTimeRef(I64 Time, I64 Tolerance);
// t minus the last reference not after t; t itself when there is none.
I64 TIMELINE_GetTimeSinceRef(I64 Time);

// ---- Record queries ----

// Records of a level relative to the lowest level.
I64 TIMELINE_GetNumRecords(U32 RelLevel);
// The stored record k of an absolute level (current segment first, then finished); null.
const TIMELINE_REC* TIMELINE_GetRawRecord(U8 Level, I64 k);
// A copy with absolute positions and a level relative to the lowest one: 0, or -1.
I32 TIMELINE_GetRecord(U32 RelLevel, I64 k, TIMELINE_REC* pRec);
// Index of the last record of the absolute level starting at or before the position; -1.
I64 TIMELINE_FindRecord(U8 Level, U64 Pos);
// The records of the absolute level overlapping the closed range From ... To: 0, or -1.
I32 TIMELINE_FindRecords(U8 Level, U64 From, U64 To, I64* pFirst, I64* pLast);
// Callees one level deeper within a record copy's closed range: their count and summed
// length; 0, or -1 (outputs untouched).
I32 TIMELINE_GetCalleeStats(const TIMELINE_REC* pRec, U64* pNumCalls, U64* pTotalLen);
// Index of the last mark at or before the position; -1.
I64 TIMELINE_FindMark(U64 Pos);
