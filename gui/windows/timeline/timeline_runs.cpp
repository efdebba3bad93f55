// Runs and segments: the pending addresses cut at split addresses, the base offsets of the
// runs, and the stitching of each run's records onto the segment being built.

#include <cstdlib>
#include <cstring>

#include "gui/windows/timeline/timeline_priv.h"

namespace {

const U64 ALL_ONES = ~0ull;
U64 _ZeroBase; // the base of records made while no run offset exists

U64 _Base(const TIMELINE_REC* r) {
  return r->pBase ? *r->pBase : 0;
}

int _CompareRecStart(const void* pKey, const void* pItem) {
  const U64 Key = *(const U64*)pKey;
  const TIMELINE_REC* r = *(TIMELINE_REC* const*)pItem;
  const U64 Start = r->Start + _Base(r);
  if (Key < Start) return -1;
  if (Key == Start) return 0;
  _TL.pLastLess = pItem;
  return 1;
}

int _CompareMarkPos(const void* pKey, const void* pItem) {
  const U64 Key = *(const U64*)pKey;
  const TIMELINE_MARK* m = *(TIMELINE_MARK* const*)pItem;
  const U64 Pos = m->Pos + (m->pBase ? *m->pBase : 0);
  if (Key < Pos) return -1;
  if (Key == Pos) return 0;
  _TL.pLastLess = pItem;
  return 1;
}

// The list of a level, set up on first use; null when that fails.
VEC_PTR* _List(TIMELINE_LEVEL_LISTS* paLists, U32 Level) {
  VEC_PTR* p = &(*paLists)[Level];
  if (!p->papItems && VEC_InitPtr(p, _CompareRecStart, &_TL.pLastLess) < 0) return nullptr;
  return p;
}

TIMELINE_REC* _First(const VEC_PTR* p) {
  return p->NumItems > 0 ? (TIMELINE_REC*)p->papItems[0] : nullptr;
}

TIMELINE_REC* _Last(const VEC_PTR* p) {
  return p->NumItems > 0 ? (TIMELINE_REC*)p->papItems[p->NumItems - 1] : nullptr;
}

void _SetRecordBase(U64** ppBase) {
  const I64 n = _TL.RunOffsets.NumItems;
  *ppBase = n > 0 ? (U64*)CHUNKBUF_At(&_TL.RunOffsets, n - 1) : &_ZeroBase;
}

void _FreeListRecords(VEC_PTR* p) {
  for (I64 i = 0; i < p->NumItems; i++)
    free(p->papItems[i]);
  p->NumItems = 0;
}

// The last record of the run-result level below; null at level 0 or when it is empty.
TIMELINE_REC* _LastBelow(U8 Level) {
  return Level > 0 ? _Last(&_TL.aRunRes[Level - 1]) : nullptr;
}

// The run's record active at its end: the deepest last record that ends no earlier.
TIMELINE_REC* _RunEndRecord() {
  TIMELINE_REC* q = nullptr;
  for (U32 l = 0; l < TIMELINE_NUM_LEVELS; l++) {
    TIMELINE_REC* r = _Last(&_TL.aRunRes[l]);
    if (!r) continue;
    if (q && r->End < q->End) break;
    q = r;
  }
  return q;
}

// The segment's record active at its start: the deepest first record that starts no later.
TIMELINE_REC* _SegmentStartRecord() {
  TIMELINE_REC* s = nullptr;
  for (U32 l = 0; l < TIMELINE_NUM_LEVELS; l++) {
    TIMELINE_REC* r = _First(&_TL.aCurSeg[l]);
    if (!r) continue;
    if (s && r->Start + _Base(r) > s->Start + _Base(s)) break;
    s = r;
  }
  return s;
}

// Levels by which the run's results move to continue the segment; *pLevel gets the level
// at which the two meet.
int _GetLevelShift(U64 a, U64 b, U8* pLevel) {
  TIMELINE_REC* q = _RunEndRecord();
  if (!q) return 0;
  TIMELINE_REC* r = _LastBelow(q->Level);
  const TIMELINE_REC* s = _SegmentStartRecord();
  if (!s) return 0;
  *pLevel = s->Level;
  int Shift = (int)s->Level - (int)q->Level;
  if (q->FuncIdx == s->FuncIdx) return Shift;
  for (;;) {
    const I32 Expected = r ? r->FuncIdx : TIMELINE_FUNC_UNSEEN;
    const int Kind = _TIMELINE_ClassifyTransfer(b, a, s->FuncIdx, q->FuncIdx, Expected);
    if (Kind == TIMELINE_KIND_CALL || Kind == TIMELINE_KIND_ENTRY ||
        Kind == TIMELINE_KIND_OUTSIDE_ENTRY) {
      Shift--;
      if (*pLevel > 0) (*pLevel)--;
    } else if (Kind != TIMELINE_KIND_JUMP) {
      Shift++;
    }
    const bool HandlerReturn =
        Kind == TIMELINE_KIND_HANDLER_RETURN || Kind == TIMELINE_KIND_OUTSIDE_RETURN;
    // Without a snapshot no earlier address is known: the shift reached so far stands.
    if (!HandlerReturn || !r || _TL.Cur.SnapDepth == 0) return Shift;
    q = r;
    r = _LastBelow(r->Level);
    _TL.Cur.SnapDepth--;
    a = _TL.aSnap[_TL.Cur.SnapDepth].CurAddr;
  }
}

// Moves every list of the set by d levels; lists pushed beyond 0 ... 254 are freed.
void _ShiftLevels(TIMELINE_LEVEL_LISTS* paLists, int d) {
  if (d == 0) return;
  VEC_PTR Moved[TIMELINE_NUM_LEVELS];
  memset(Moved, 0, sizeof(Moved));
  for (int l = 0; l < (int)TIMELINE_NUM_LEVELS; l++) {
    VEC_PTR* p = &(*paLists)[l];
    const int To = l + d;
    if (To < 0 || To > (int)TIMELINE_TOP_LEVEL) {
      _FreeListRecords(p);
      VEC_FreePtr(p);
      continue;
    }
    for (I64 i = 0; i < p->NumItems; i++)
      ((TIMELINE_REC*)p->papItems[i])->Level = (U8)To;
    Moved[To] = *p;
  }
  memcpy(*paLists, Moved, sizeof(Moved));
}

U64 _GetSegmentSpan() {
  for (U32 l = 0; l < TIMELINE_NUM_LEVELS; l++) {
    const VEC_PTR* p = &_TL.aCurSeg[l];
    if (p->NumItems == 0) continue;
    const TIMELINE_REC* f = _First(p);
    const TIMELINE_REC* e = _Last(p);
    return e->End + _Base(e) - (f->Start + _Base(f));
  }
  return 0;
}

void _JoinAtBoundary(U8 Level, U64 n) {
  const U64 c = _GetSegmentSpan();
  for (int l = Level; l >= 0; l--) {
    TIMELINE_REC* q = _Last(&_TL.aRunRes[l]);
    TIMELINE_REC* p = _First(&_TL.aCurSeg[l]);
    if (q && p) {
      if (q->FuncIdx != p->FuncIdx) continue;
      q->End += p->End - p->Start; // the function ran across the boundary
      free(VEC_RemovePtr(&_TL.aCurSeg[l], 0));
    } else if (q) {
      q->End += c; // the function enclosed the whole segment
    } else if (p) {
      // The function was running during the whole run.
      VEC_PTR* pList = _List(&_TL.aRunRes, (U32)l);
      if (!pList) break;
      VEC_RemovePtr(&_TL.aCurSeg[l], 0);
      p->End += n;
      _SetRecordBase(&p->pBase);
      const I64 Before = pList->NumItems;
      VEC_PushPtr(pList, p);
      if (pList->NumItems == Before) free(p);
    } else {
      break;
    }
  }
}

void _MergeRun(U64 Newest, U64 PrevOldest, U64 n) {
  U8 Level = _TL.LowestLevel;
  if (_TL.aCurSeg[Level].NumItems > 0) {
    const int Shift = _GetLevelShift(Newest, PrevOldest, &Level);
    _ShiftLevels(&_TL.aRunRes, Shift);
    _JoinAtBoundary(Level, n);
  }
  for (U32 l = 0; l < TIMELINE_NUM_LEVELS; l++) {
    VEC_PTR* pRes = &_TL.aRunRes[l];
    if (pRes->NumItems == 0) continue;
    VEC_PTR* pSeg = _List(&_TL.aCurSeg, l);
    if (!pSeg || VEC_PrependPtrs(pSeg, (U64)pRes->NumItems, pRes->papItems) < 0) {
      _FreeListRecords(pRes);
    }
    pRes->NumItems = 0;
  }
  int Lowest = 0;
  while (Lowest < (int)TIMELINE_NUM_LEVELS && _TL.aCurSeg[Lowest].NumItems == 0)
    Lowest++;
  if (Lowest == (int)TIMELINE_NUM_LEVELS) Lowest = 0;
  _ShiftLevels(&_TL.aCurSeg, (int)_TL.LowestLevel - Lowest);
}

void _FinalizeSegment() {
  for (U32 l = 0; l < TIMELINE_NUM_LEVELS; l++) {
    VEC_PTR* pSeg = &_TL.aCurSeg[l];
    if (pSeg->NumItems == 0) continue;
    VEC_PTR* pFin = _List(&_TL.aFinSeg, l);
    if (!pFin || VEC_PrependPtrs(pFin, (U64)pSeg->NumItems, pSeg->papItems) < 0) {
      _FreeListRecords(pSeg);
    }
  }
  _TIMELINE_ClearLists(&_TL.aCurSeg, false);
  TIMELINE_MARK* m = (TIMELINE_MARK*)calloc(1, sizeof(TIMELINE_MARK));
  if (!m) return;
  _SetRecordBase(&m->pBase);
  if (VEC_PrependPtrs(&_TL.Marks, 1, (void* const*)&m) < 0) free(m);
}

bool _IsSplitAddr(U64 Addr) {
  const TIMELINE_SPLIT_ADDRS* s = &_TL.Split;
  const U32 nFunc =
      s->NumFuncAddrs < TIMELINE_MAX_SPLIT_ADDRS ? s->NumFuncAddrs : TIMELINE_MAX_SPLIT_ADDRS;
  const U32 nOther =
      s->NumOtherAddrs < TIMELINE_MAX_SPLIT_ADDRS ? s->NumOtherAddrs : TIMELINE_MAX_SPLIT_ADDRS;
  for (U32 i = 0; i < nFunc; i++) {
    if (s->FuncAddrs[i] == Addr) return true;
  }
  for (U32 i = 0; i < nOther; i++) {
    if (s->OtherAddrs[i] == Addr) return true;
  }
  return false;
}

// Appends the addresses to the pending list; false when it cannot grow.
bool _AppendPending(U32 n, const U64* paAddrs) {
  VEC_U64* p = &_TL.Pending;
  if (p->Capacity < p->NumItems + n) {
    U64* pNew = (U64*)realloc(p->paItems, (size_t)(p->NumItems + n) * sizeof(U64));
    if (!pNew) return false;
    p->paItems = pNew;
    p->Capacity = p->NumItems + n;
  }
  memcpy(p->paItems + p->NumItems, paAddrs, (size_t)n * sizeof(U64));
  p->NumItems += n;
  return true;
}

// Processes the run of len pending addresses from First; the length finally taken.
U64 _RunAt(U64 First, U64 Len, bool Split) {
  CHUNKBUF_AppendU64(&_TL.RunOffsets, 0);
  const U64* paRun = _TL.Pending.paItems + First;
  U64 r = _TIMELINE_ProcessRun((U32)Len, paRun, Split);
  while (r != 0) {
    // Stopped on a handler return above the run's levels: the oldest r addresses wait for
    // the next run; this one is processed again without them (none left: all of it waits).
    _TIMELINE_ClearLists(&_TL.aRunRes, true);
    Len = Len > r ? Len - r : r - Len;
    r = _TIMELINE_ProcessRun((U32)Len, paRun, Split);
  }
  const I64 NumRuns = _TL.RunOffsets.NumItems;
  for (I64 i = 0; i + 1 < NumRuns; i++)
    *(U64*)CHUNKBUF_At(&_TL.RunOffsets, i) += Len;
  return Len;
}

} // namespace

void _TIMELINE_ClearLists(TIMELINE_LEVEL_LISTS* paLists, bool FreeRecords) {
  for (VEC_PTR& List : *paLists) {
    if (FreeRecords) _FreeListRecords(&List);
    VEC_FreePtr(&List);
    memset(&List, 0, sizeof(List));
  }
}

void _TIMELINE_StoreRecord(const TIMELINE_REC* pRec) {
  if (pRec->Start >= pRec->End) return;
  VEC_PTR* pList = _List(&_TL.aRunRes, pRec->Level);
  TIMELINE_REC* p = (TIMELINE_REC*)malloc(sizeof(TIMELINE_REC));
  if (!pList || !p) {
    free(p);
    return;
  }
  *p = *pRec;
  _SetRecordBase(&p->pBase);
  const I64 Before = pList->NumItems;
  VEC_PushPtr(pList, p);
  if (pList->NumItems == Before) free(p);
}

void _TIMELINE_UpdateLevelRange() {
  _TL.HasMarks = _TL.Marks.NumItems > 0;
  _TL.TotalSteps += _TL.Cur.Step;
  int Highest = 0;
  int Lowest = TIMELINE_TOP_LEVEL;
  for (int l = 0; l < (int)TIMELINE_NUM_LEVELS; l++) {
    if (_TL.aCurSeg[l].NumItems == 0 && _TL.aFinSeg[l].NumItems == 0) continue;
    if (l > Highest) Highest = l;
    if (l < Lowest) Lowest = l;
  }
  if (Highest == 0 && Lowest == (int)TIMELINE_TOP_LEVEL) Highest = Lowest = TIMELINE_START_LEVEL;
  _TL.HighestLevel = (U8)Highest;
  _TL.LowestLevel = (U8)Lowest;
}

void _TIMELINE_FinishRun(U32 n, const U64* paAddrs, bool EndsAtSplit) {
  _MergeRun(paAddrs[0], _TL.PrevOldestAddr, n);
  _TL.PrevOldestAddr = paAddrs[n - 1];
  if (EndsAtSplit) _FinalizeSegment();
  _TIMELINE_UpdateLevelRange();
}

void _TIMELINE_InitRunFeeding() {
  VEC_InitPtr(&_TL.Marks, _CompareMarkPos, &_TL.pLastLess);
  VEC_InitU64(&_TL.Pending, 0);
  CHUNKBUF_Init(&_TL.RunOffsets, 1000, 8, CHUNKBUF_CompareI64);
  _TL.PrevOldestAddr = ALL_ONES;
}

void _TIMELINE_FreeRunFeeding() {
  for (I64 i = 0; i < _TL.Marks.NumItems; i++)
    free(_TL.Marks.papItems[i]);
  VEC_FreePtr(&_TL.Marks);
  VEC_FreeU64(&_TL.Pending);
  CHUNKBUF_Free(&_TL.RunOffsets);
}

I32 TIMELINE_Reset() {
  _TIMELINE_ClearLists(&_TL.aFinSeg, true);
  _TIMELINE_ClearLists(&_TL.aCurSeg, true);
  _TIMELINE_ClearLists(&_TL.aRunRes, false);
  _TL.TotalSteps = _TL.TotalAddrs = 0;
  _TL.LowestLevel = _TL.HighestLevel = _TL.HasMarks = 0;
  memset(&_TL.Cur, 0, sizeof(_TL.Cur));
  _TIMELINE_FreeRunFeeding();
  _TIMELINE_InitRunFeeding();
  return 0;
}

U32 TIMELINE_AddInsts(U32 n, const U64* paAddrs) {
  if (n == 0 || !paAddrs) return 0;
  if (_TL.Split.NumFuncAddrs == 0 && _TL.Split.NumOtherAddrs == 0 && _TL.pfProvider) {
    _TL.pfProvider(&_TL.Split);
  }
  _TL.TotalAddrs += n;
  if (!_AppendPending(n, paAddrs)) return 0;
  U64 Consumed = 0;
  const U64 Count = _TL.Pending.NumItems;
  for (U64 i = 0; i < Count; i++) {
    const bool Split = _IsSplitAddr(_TL.Pending.paItems[i]);
    if (!Split && i + 1 != Count) continue;
    Consumed += _RunAt(Consumed, i - Consumed + 1, Split);
  }
  VEC_U64* p = &_TL.Pending;
  memmove(p->paItems, p->paItems + Consumed, (size_t)(p->NumItems - Consumed) * sizeof(U64));
  memset(p->paItems + (p->NumItems - Consumed), 0, (size_t)Consumed * sizeof(U64));
  p->NumItems -= Consumed;
  return (U32)Consumed;
}

// ---- Counters ----

U64 TIMELINE_GetTotalAddrs() {
  return _TL.TotalAddrs;
}

U64 TIMELINE_GetTotalSteps() {
  return _TL.TotalSteps;
}

U8 TIMELINE_GetLowestLevel() {
  return _TL.LowestLevel;
}

U8 TIMELINE_GetHighestLevel() {
  return _TL.HighestLevel;
}

bool TIMELINE_HasMarks() {
  return _TL.HasMarks != 0;
}
