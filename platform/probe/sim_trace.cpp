/*
 * Records executed instructions in a ring of addresses and cycles, and counts fetches and skips
 * per halfword of chosen code areas. SIMTRACE_Start sizes and clears both; SIMTRACE_OnExec then
 * applies the trace events, writes the ring and counts. Entries can also be held back with their
 * fetches already counted: SIMTRACE_Commit moves them into the ring, while SIMTRACE_DropLater
 * undoes their counts. Reading walks the ring from the newest entry backwards, and the statistics
 * come from the counters alone.
 */
#include "platform/probe/sim_trace.h"

#include <algorithm>

namespace {

// The block with counters that holds Pc, null when none does.
const SIMTRACE_AREA* _Area(const SIMTRACE* t, U32 Pc) {
  for (const SIMTRACE_AREA& a : t->aArea) {
    // One unsigned comparison tests both ends: a Pc below Addr wraps to a huge difference and
    // fails too.
    if (Pc - a.Addr < a.Size) {
      return &a;
    }
  }
  return nullptr;
}

// Counter slot of Pc, -1 when Pc lies in no block with counters.
long _Slot(const SIMTRACE* t, U32 Pc) {
  const SIMTRACE_AREA* a = _Area(t, Pc);
  // There is one counter per two bytes: offset 6 in an area whose First is 128 gives slot 131.
  return a ? (long)(a->First + (Pc - a->Addr) / 2) : -1;
}

void _ApplyEvents(SIMTRACE* t, const SIMEV* pEv, U32 Pc, bool* pStopAfter) {
  for (const SIMEV_TE& Te : pEv->aTe) {
    // Start acts at once, so the starting instruction is itself recorded.
    if (Te.Addr == Pc && Te.Op == YELKIN_STRACE_OP_START) {
      t->Recording = true;
    } else if (Te.Addr == Pc && Te.Op == YELKIN_STRACE_OP_STOP) {
      *pStopAfter = true; // the stopping instruction is the last one recorded
    }
  }
}

bool _HasStartEvent(const SIMEV* pEv) {
  for (const SIMEV_TE& Te : pEv->aTe) {
    if (Te.Op == YELKIN_STRACE_OP_START) {
      return true;
    }
  }
  return false;
}

} // namespace

void SIMTRACE_Init(SIMTRACE* t) {
  *t = SIMTRACE();
}

void SIMTRACE_Start(SIMTRACE* t, U32 RingSize, const std::vector<SIMTRACE_AREA>& aArea,
                    const SIMEV* pEv) {
  t->aPc.assign(RingSize, 0);
  t->aCycle.assign(RingSize, 0);
  t->Head = 0;
  t->Count = 0;
  t->ReadPos = 0;
  t->aArea = aArea;
  // The areas share one counter array back to back: sizes 256 and 64 get First 0 and 128, with 160
  // slots in all.
  U32 NumSlots = 0;
  for (SIMTRACE_AREA& a : t->aArea) {
    a.First = NumSlots;
    NumSlots += a.Size / 2;
  }
  t->aFetch.assign(NumSlots, 0);
  t->aSkip.assign(NumSlots, 0);
  t->FetchTotal = 0;
  t->SkipTotal = 0;
  t->NumLater = 0; // counted in the counters just cleared
  t->Started = true;
  // Without a start event nothing would ever switch recording on, so it begins here.
  t->Recording = !_HasStartEvent(pEv);
}

void SIMTRACE_Stop(SIMTRACE* t) {
  // The ring and counters are kept, so they can still be read after the stop.
  t->Started = false;
  t->Recording = false;
}

void SIMTRACE_Discard(SIMTRACE* t) {
  // Head may stay where it is, because reading counts back from it and Count now admits no older
  // entry.
  t->Count = 0;
  t->ReadPos = 0;
}

void SIMTRACE_OnExec(SIMTRACE* t, const SIMEV* pEv, U32 Pc, U64 Cycle) {
  bool StopAfter = false;
  if (!pEv->aTe.empty()) {
    _ApplyEvents(t, pEv, Pc, &StopAfter);
  }
  if (!t->Recording) {
    return;
  }
  U32 Cap = (U32)t->aPc.size();
  t->aPc[t->Head] = Pc;
  t->aCycle[t->Head] = Cycle;
  t->Head = t->Head + 1 == Cap ? 0 : t->Head + 1;
  t->Count = t->Count < Cap ? t->Count + 1 : Cap; // the oldest entry is dropped
  long Slot = _Slot(t, Pc);
  if (Slot >= 0) {
    t->aFetch[(size_t)Slot]++;
  }
  // The total also includes instructions outside the counted areas.
  t->FetchTotal++;
  if (StopAfter) {
    t->Recording = false;
  }
}

void SIMTRACE_CountFetch(SIMTRACE* t, U32 Pc) {
  long Slot = _Slot(t, Pc);
  if (Slot >= 0) {
    t->aFetch[(size_t)Slot]++;
  }
}

// The ring takes the held-back entries in at most two copies: only the last ring size of
// them stay. Their fetches are counted already.
void SIMTRACE_Commit(SIMTRACE* t, const SIMEV* pEv) {
  size_t n = t->NumLater;
  const U32* pPc = t->aLaterPc.data();
  const U64* pCycle = t->aLaterCycle.data();
  if (n == 0) {
    return;
  }
  if (!pEv->aTe.empty() || !t->Recording) { // not so while entries are held back
    // SIMTRACE_OnExec counts each fetch again, so the early counts are taken back first. The drop
    // only resets NumLater, which leaves the entries behind pPc and pCycle readable.
    SIMTRACE_DropLater(t);
    for (size_t i = 0; i < n; ++i) {
      SIMTRACE_OnExec(t, pEv, pPc[i], pCycle[i]);
    }
    return;
  }
  U32 Cap = (U32)t->aPc.size();
  // Entries that would be overwritten anyway are skipped, but Head moves as if they had been
  // written. With Cap 8, Head 6 and n 11, i is 3 and Head 1; copies of 7 and 1 entries follow and
  // Head ends at 1.
  size_t i = n > Cap ? n - Cap : 0;
  U32 Head = (U32)((t->Head + i) % Cap);
  while (i < n) {
    size_t Chunk = std::min<size_t>(n - i, Cap - Head);
    std::copy(pPc + i, pPc + i + Chunk, t->aPc.data() + Head);
    std::copy(pCycle + i, pCycle + i + Chunk, t->aCycle.data() + Head);
    Head = Head + Chunk == Cap ? 0 : Head + (U32)Chunk;
    i += Chunk;
  }
  t->Head = Head;
  t->Count = (U32)std::min<U64>((U64)t->Count + n, Cap); // the oldest entries are dropped
  t->NumLater = 0;
}

// Takes back the fetches counted for the entries held back.
void SIMTRACE_DropLater(SIMTRACE* t) {
  for (size_t i = 0; i < t->NumLater; ++i) {
    long Slot = _Slot(t, t->aLaterPc[i]);
    if (Slot >= 0) {
      t->aFetch[(size_t)Slot]--;
    }
  }
  // Takes one off for each entry, in an area or not, so each must have been added to FetchTotal
  // when it was held back.
  t->FetchTotal -= t->NumLater;
  t->NumLater = 0;
}

void SIMTRACE_OnSkip(SIMTRACE* t, U32 Pc) {
  if (!t->Recording) {
    return;
  }
  // A skipped instruction counts as fetched and as skipped but gets no ring entry.
  long Slot = _Slot(t, Pc);
  if (Slot >= 0) {
    t->aFetch[(size_t)Slot]++;
    t->aSkip[(size_t)Slot]++;
  }
  t->FetchTotal++;
  t->SkipTotal++;
}

U32 SIMTRACE_Read(SIMTRACE* t, U32* paPc, U32 NumItems, YELKIN_STRACE_TIMESTAMP_INFO* pTs) {
  U32 Cap = (U32)t->aPc.size();
  U32 n = std::min(NumItems, t->Count - t->ReadPos);
  for (U32 i = 0; i < n; ++i) {
    // ReadPos carries over between calls, so each call continues with older entries. With Head 2
    // and Cap 8, Back 1 is slot 1 and Back 3 wraps to slot 7.
    U32 Back = t->ReadPos + i + 1; // 1 = newest
    U32 Slot = t->Head >= Back ? t->Head - Back : t->Head + Cap - Back;
    paPc[i] = t->aPc[Slot];
    if (pTs) {
      pTs[i].Cycles = t->aCycle[Slot];
      pTs[i].InstIndex = i;
      pTs[i].BatchPos = 0;
    }
  }
  t->ReadPos += n;
  return n;
}

U32 SIMTRACE_GetStats(const SIMTRACE* t, U32 Addr, U32 NumItems, U64* paOut) {
  // The output is m fetch counts, their total, m skip counts and their total. NumItems 10 gives m
  // = 4, with totals at 4 and 9; fewer than 4 items leave no room for a count and return 0.
  U32 m = NumItems / 2 >= 1 ? NumItems / 2 - 1 : 0;
  if (m == 0) {
    return 0;
  }
  for (U32 i = 0; i < m; ++i) {
    long Slot = _Slot(t, Addr + 2 * i);
    paOut[i] = Slot >= 0 ? t->aFetch[(size_t)Slot] : 0;
    paOut[m + 1 + i] = Slot >= 0 ? t->aSkip[(size_t)Slot] : 0;
  }
  // Both totals cover the whole trace, not just the addresses asked for.
  paOut[m] = t->FetchTotal;
  paOut[2 * m + 1] = t->SkipTotal;
  return 2 * m + 2;
}
