#include "platform/probe/sim_trace.h"

#include <algorithm>

namespace {

// Counter slot of Pc, -1 when Pc lies in no block with counters.
long _Slot(const SIMTRACE* t, U32 Pc) {
  for (const SIMTRACE_AREA& a : t->aArea) {
    if (Pc - a.Addr < a.Size) {
      return (long)(a.First + (Pc - a.Addr) / 2);
    }
  }
  return -1;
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
  t->aPc.assign(RingSize, 0);
  t->aCycle.assign(RingSize, 0);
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
  t->Started = true;
  t->Recording = !_HasStartEvent(pEv);
}

void SIMTRACE_Stop(SIMTRACE* t) {
  t->Started = false;
  t->Recording = false;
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
  U32 Cap = (U32)t->aPc.size();
  t->aPc[t->Head] = Pc;
  t->aCycle[t->Head] = Cycle;
  t->Head = t->Head + 1 == Cap ? 0 : t->Head + 1;
  t->Count = t->Count < Cap ? t->Count + 1 : Cap; // the oldest entry is dropped
  long Slot = _Slot(t, Pc);
  if (Slot >= 0) {
    t->aFetch[(size_t)Slot]++;
  }
  t->FetchTotal++;
  if (StopAfter) {
    t->Recording = false;
  }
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
  U32 Cap = (U32)t->aPc.size();
  U32 n = std::min(NumItems, t->Count - t->ReadPos);
  for (U32 i = 0; i < n; ++i) {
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
