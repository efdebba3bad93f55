// SIMTRACE_: the instruction trace recorder of a board: a ring of {PC, cycle} filled from
// STRACE_Start to STRACE_Stop, and per 2-byte slot of flash and RAM a fetch counter
// (instruction fetched: executed or passed over in an IT block) and a skip counter (passed
// over), so that fetches less skips are the executions, as the profile counts expect.
//
// Reads deliver the newest entries first; later reads go on into older ones. A resume or a
// step discards what was not read, so a read never goes behind what was delivered. Trace
// events start or stop recording when the instruction at their address executes; while any
// start event exists, recording begins off. Everything here runs under the core lock.
#pragma once

#include <algorithm>
#include <vector>

#include "core/trace_timestamp.h"
#include "core/types.h"
#include "platform/probe/sim_events.h"

// Counters of one memory block that holds code.
struct SIMTRACE_AREA {
  U32 Addr;  // start address
  U32 Size;  // size in bytes
  U32 First; // index of its first slot in aFetch and aSkip
};

struct SIMTRACE {
  bool Started;                     // between Start and Stop
  bool Recording;                   // entries and counters are taken now
  std::vector<U32> aPc;             // ring: instruction addresses
  std::vector<U64> aCycle;          // ring: cycle counts at the instructions
  U32 Head;                         // ring slot of the next entry
  U32 Count;                        // entries held
  U32 ReadPos;                      // entries delivered since the last discard, newest first
  std::vector<SIMTRACE_AREA> aArea; // blocks with counters
  std::vector<U64> aFetch;          // fetch counter per slot, skips included
  std::vector<U64> aSkip;           // skip counter per slot
  U64 FetchTotal;                   // fetches over the whole recording, skips included
  U64 SkipTotal;                    // skips over the whole recording
  std::vector<U32> aLaterPc;        // room for executions held back (SIMTRACE_Later):
  std::vector<U64> aLaterCycle;     // addresses and cycle counts
  size_t NumLater;                  // executions held back, from the start of that room
};

void SIMTRACE_Init(SIMTRACE* t);
// Starts a recording of RingSize entries over the code blocks aArea (Addr, Size; First is
// set here). Ev tells whether recording begins off.
void SIMTRACE_Start(SIMTRACE* t, U32 RingSize, const std::vector<SIMTRACE_AREA>& aArea,
                    const SIMEV* pEv);
void SIMTRACE_Stop(SIMTRACE* t);
// Drops what was not read (the core resumes).
void SIMTRACE_Discard(SIMTRACE* t);

// The instruction at Pc executes at cycle Cycle (call only while Started).
void SIMTRACE_OnExec(SIMTRACE* t, const SIMEV* pEv, U32 Pc, U64 Cycle);
// N instructions execute in a stretch of execution that may be undone: they are held back
// from the ring until SIMTRACE_Commit records them there as SIMTRACE_OnExec would have, or
// SIMTRACE_DropLater forgets them. Returns where the caller puts their addresses and cycle
// counts (*ppCycle), in order; the caller counts their fetches with SIMTRACE_Counters or
// SIMTRACE_CountFetch, and adds N to FetchTotal (call only while Started, without trace
// events, which act at single instructions).
inline U32* SIMTRACE_Later(SIMTRACE* t, size_t N, U64** ppCycle) {
  if (t->NumLater + N > t->aLaterPc.size()) {
    size_t Size = std::max(t->NumLater + N, 2 * t->aLaterPc.size());
    t->aLaterPc.resize(Size);
    t->aLaterCycle.resize(Size);
  }
  *ppCycle = t->aLaterCycle.data() + t->NumLater;
  U32* pPc = t->aLaterPc.data() + t->NumLater;
  t->NumLater += N;
  return pPc;
}

// The fetch counter of the instruction at Addr, when Addr and the Size - 1 bytes after it
// lie in one block with counters (a counter per 2 bytes from there); else null.
inline U64* SIMTRACE_Counters(SIMTRACE* t, U32 Addr, U32 Size) {
  for (const SIMTRACE_AREA& a : t->aArea) {
    if (Addr - a.Addr < a.Size) {
      return Size <= a.Size - (Addr - a.Addr) ? &t->aFetch[a.First + (Addr - a.Addr) / 2] : nullptr;
    }
  }
  return nullptr;
}

// Counts a fetch of the instruction at Pc (none outside the blocks with counters).
void SIMTRACE_CountFetch(SIMTRACE* t, U32 Pc);

void SIMTRACE_Commit(SIMTRACE* t, const SIMEV* pEv);
void SIMTRACE_DropLater(SIMTRACE* t);

// The instruction at Pc was fetched and passed over in an IT block: counted as a fetch and a
// skip, never recorded in the ring (call only while Started).
void SIMTRACE_OnSkip(SIMTRACE* t, U32 Pc);

// Copies up to NumItems addresses, newest first, continuing after the last read; with pTs
// one time stamp per address (index within this read). Returns the number copied.
U32 SIMTRACE_Read(SIMTRACE* t, U32* paPc, U32 NumItems, YELKIN_STRACE_TIMESTAMP_INFO* pTs);

// Statistics of the m = NumItems / 2 - 1 slots from Addr: m fetch counters, the fetch total,
// m skip counters, the skip total. Returns the entries written (2m + 2), 0 when m is 0.
U32 SIMTRACE_GetStats(const SIMTRACE* t, U32 Addr, U32 NumItems, U64* paOut);
