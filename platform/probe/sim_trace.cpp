#include "platform/probe/sim_trace.h"

#include <algorithm>

namespace {

// The block with counters that holds Pc, null when none does.
const SIMTRACE_AREA* _Area(const SIMTRACE* t, U32 Pc) {
  for (const SIMTRACE_AREA& a : t->aArea) {
    if (Pc - a.Addr < a.Size) {
      return &a;
    }
  }
  return nullptr;
}

// Counter slot of Pc, -1 when Pc lies in no block with counters.
long _Slot(const SIMTRACE* t, U32 Pc) {
  const SIMTRACE_AREA* a = _Area(t, Pc);
  return a ? (long)(a->First + (Pc - a->Addr) / 2) : -1;
}

void _ApplyEvents(SIMTRACE* t, const SIMEV* pEv, U32 Pc, bool* pStopAfter) {
  for (const SIMEV_TE& Te : pEv->aTe) {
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
  t->Cap = RingSize;
  t->Room = SIMTRACE_LATER_ROOM;
  t->aPc.assign((size_t)RingSize + t->Room, 0);
  t->aCycle.assign((size_t)RingSize + t->Room, 0);
  t->Head = 0;
  t->Count = 0;
  t->ReadPos = 0;
  t->aArea = aArea;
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
  t->Recording = !_HasStartEvent(pEv);
}

void SIMTRACE_Stop(SIMTRACE* t) {
  t->Started = false;
  t->Recording = false;
}

// The entries kept and those held back, oldest first, move to the start of a larger ring.
void SIMTRACE_GrowRoom(SIMTRACE* t, size_t Held) {
  size_t Size = t->aPc.size();
  size_t First = (t->Head + Size - t->Count) % Size;
  size_t n = t->Count + t->NumLater;
  t->Room = (U32)std::max<size_t>(Held, 2 * (size_t)t->Room);
  std::vector<U32> aPc((size_t)t->Cap + t->Room);
  std::vector<U64> aCycle(aPc.size());
  for (size_t i = 0; i < n; ++i) {
    aPc[i] = t->aPc[(First + i) % Size];
    aCycle[i] = t->aCycle[(First + i) % Size];
  }
  t->aPc.swap(aPc);
  t->aCycle.swap(aCycle);
  t->Head = t->Count;
}

void SIMTRACE_Discard(SIMTRACE* t) {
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
  t->aPc[t->Head] = Pc;
  t->aCycle[t->Head] = Cycle;
  t->Head = SIMTRACE_NextSlot(t, t->Head);
  t->Count = t->Count < t->Cap ? t->Count + 1 : t->Cap; // the oldest entry is dropped
  long Slot = _Slot(t, Pc);
  if (Slot >= 0) {
    t->aFetch[(size_t)Slot]++;
  }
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

// The held-back entries are in the ring already, in the slots from Head on: they become the
// newest. Their fetches are counted already.
void SIMTRACE_Commit(SIMTRACE* t, const SIMEV* pEv) {
  size_t n = t->NumLater;
  if (n == 0) {
    return;
  }
  if (!pEv->aTe.empty() || !t->Recording) { // not so while entries are held back
    std::vector<U32> aPc(n);
    std::vector<U64> aCycle(n);
    for (size_t i = 0, Slot = t->Head; i < n; ++i, Slot = SIMTRACE_NextSlot(t, (U32)Slot)) {
      aPc[i] = t->aPc[Slot];
      aCycle[i] = t->aCycle[Slot];
    }
    SIMTRACE_DropLater(t);
    for (size_t i = 0; i < n; ++i) {
      SIMTRACE_OnExec(t, pEv, aPc[i], aCycle[i]);
    }
    return;
  }
  size_t Head = t->Head + n;
  t->Head = (U32)(Head < t->aPc.size() ? Head : Head - t->aPc.size());
  t->Count = (U32)std::min<U64>((U64)t->Count + n, t->Cap); // the oldest entries are dropped
  t->NumLater = 0;
}

// Takes back the fetches counted for the entries held back.
void SIMTRACE_DropLater(SIMTRACE* t) {
  for (size_t i = 0, Slot = t->Head; i < t->NumLater; ++i, Slot = SIMTRACE_NextSlot(t, (U32)Slot)) {
    long Counter = _Slot(t, t->aPc[Slot]);
    if (Counter >= 0) {
      t->aFetch[(size_t)Counter]--;
    }
  }
  t->FetchTotal -= t->NumLater;
  t->NumLater = 0;
}

void SIMTRACE_OnSkip(SIMTRACE* t, U32 Pc) {
  if (!t->Recording) {
    return;
  }
  long Slot = _Slot(t, Pc);
  if (Slot >= 0) {
    t->aFetch[(size_t)Slot]++;
    t->aSkip[(size_t)Slot]++;
  }
  t->FetchTotal++;
  t->SkipTotal++;
}

U32 SIMTRACE_Read(SIMTRACE* t, U32* paPc, U32 NumItems, YELKIN_STRACE_TIMESTAMP_INFO* pTs) {
  U32 Size = (U32)t->aPc.size();
  U32 n = std::min(NumItems, t->Count - t->ReadPos);
  for (U32 i = 0; i < n; ++i) {
    U32 Back = t->ReadPos + i + 1; // 1 = newest
    U32 Slot = t->Head >= Back ? t->Head - Back : t->Head + Size - Back;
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
  U32 m = NumItems / 2 >= 1 ? NumItems / 2 - 1 : 0;
  if (m == 0) {
    return 0;
  }
  for (U32 i = 0; i < m; ++i) {
    long Slot = _Slot(t, Addr + 2 * i);
    paOut[i] = Slot >= 0 ? t->aFetch[(size_t)Slot] : 0;
    paOut[m + 1 + i] = Slot >= 0 ? t->aSkip[(size_t)Slot] : 0;
  }
  paOut[m] = t->FetchTotal;
  paOut[2 * m + 1] = t->SkipTotal;
  return 2 * m + 2;
}
