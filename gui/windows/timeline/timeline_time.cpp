// The time base of the timeline (trace index to picoseconds and back), the time references
// and the read-only queries of the call-level records.

#include "core/itrace.h"
#include "core/marker.h"
#include "core/sysvar.h"
#include "gui/windows/timeline/timeline_priv.h"

namespace {

// Converts between trace indexes and picoseconds by way of CPU cycles, taking the cycle count at
// index -1 as zero and adding the offset of the preferred time origin. The record queries present
// two lists per level as one sequence: the segment being built, then the closed segments, which
// lie at higher positions. Stored positions are relative to their run, so the base must be added
// before they are compared across runs.
const double PS_PER_S = 1e12;
const U64 PS_PER_MS = 1000000000ull;

double _Freq() {
  return (double)ITRACE_GetCpuFreq();
}

double _Cycles(double Index, U8* pInterpolated) {
  double c = 0;
  ITRACE_InstToCycles(Index, &c, pInterpolated);
  return c;
}

U64 _Offset() {
  return TIMELINE_GetTimeOffset((int)SYSVAR_GetInt(PREF_TIMELINE_TIME_ORIGIN));
}

U64 _Base(const TIMELINE_REC* r) {
  return r->pBase ? *r->pBase : 0;
}

I64 _NumCur(U8 Level) {
  return _TL.aCurSeg[Level].NumItems;
}

I64 _NumAll(U8 Level) {
  return _TL.aCurSeg[Level].NumItems + _TL.aFinSeg[Level].NumItems;
}

} // namespace

// ---- Time base ----

void TIMELINE_SetSampledDataEnd(I64 Time) {
  _TL.SampledDataEnd = Time;
}

void TIMELINE_SetRunTimeMs(U64 Ms) {
  _TL.RunTimeMs = Ms;
}

I64 TIMELINE_GetSampledDataEnd() {
  return _TL.SampledDataEnd;
}

// Only origin 1 shifts the axis. A positive end of the sampled data wins over the run time;
// without one, a run time of 250 ms gives 250 * 10^9 ps.
U64 TIMELINE_GetTimeOffset(int Origin) {
  if (Origin != 1) return 0;
  if (_TL.SampledDataEnd > 0) return (U64)_TL.SampledDataEnd;
  return _TL.RunTimeMs * PS_PER_MS;
}

I64 TIMELINE_InstIdxToTime(double Index, U8* pInterpolated) {
  const double c0 = _Cycles(-1.0, nullptr);
  const double c = _Cycles(Index, pInterpolated);
  // At 100 MHz, 50 cycles past the zero point are 50 * 10^12 / 10^8 = 500000 ps, before the
  // offset. TIMELINE_TimeToInstIdx undoes the same steps in reverse, so a change here must be
  // mirrored there.
  return (I64)((c - c0) * PS_PER_S / _Freq() + (double)_Offset());
}

double TIMELINE_TimeToInstIdx(I64 Time) {
  // The signed cast after the unsigned subtraction makes times before the offset negative instead
  // of huge.
  const double x = (double)(I64)((U64)Time - _Offset());
  const double Cycles = x * _Freq() / PS_PER_S + _Cycles(-1.0, nullptr);
  double Index = 0;
  ITRACE_CyclesToInst(Cycles, &Index);
  return Index;
}

// Gives the later of Time and the end of block 0, whose last instruction has index n - 1. Without
// timestamps Time comes back unchanged.
double TIMELINE_GetEndTime(double Time) {
  if (ITRACE_GetNumTimestamps() == 0) return Time;
  const U64 n = ITRACE_GetInstsToBlockEnd(0);
  const double e =
      (double)_Offset() +
      (_Cycles((double)n - 1.0, nullptr) - _Cycles(-1.0, nullptr)) * PS_PER_S / _Freq();
  return Time <= e ? e : Time;
}

I32 TIMELINE_ToggleTimeRef(I64 Time, I64 Tolerance) {
  VEC_U64* pList = MARKER_GetList();
  for (U64 i = 0; i < pList->NumItems; i++) {
    const I64 r = (I64)pList->paItems[i];
    const U64 Dist = r >= Time ? (U64)r - (U64)Time : (U64)Time - (U64)r;
    // The first reference in list order within the tolerance is removed, not the nearest. A
    // negative tolerance matches nothing, so the call then adds a reference.
    if (Tolerance >= 0 && Dist <= (U64)Tolerance) {
      VEC_RemoveU64(pList, i);
      return 0;
    }
  }
  // With no earlier reference Prev is -1 and the new one goes to index 0.
  const I64 Prev = MARKER_FindPrev((U64)Time, nullptr);
  VEC_InsertU64(pList, (U64)(Prev + 1), (U64)Time);
  return 0;
}

I64 TIMELINE_GetTimeSinceRef(I64 Time) {
  const I64 i = MARKER_FindPrev((U64)Time, nullptr);
  if (i < 0) return Time;
  return (I64)((U64)Time - MARKER_GetList()->paItems[i]);
}

// ---- Record queries ----

I64 TIMELINE_GetNumRecords(U32 RelLevel) {
  const U32 Level = _TL.LowestLevel + RelLevel;
  if (Level > TIMELINE_TOP_LEVEL) return 0;
  return _NumAll((U8)Level);
}

const TIMELINE_REC* TIMELINE_GetRawRecord(U8 Level, I64 k) {
  if (Level > TIMELINE_TOP_LEVEL || k < 0 || k >= _NumAll(Level)) return nullptr;
  const I64 nCur = _NumCur(Level);
  if (k < nCur) return (const TIMELINE_REC*)_TL.aCurSeg[Level].papItems[k];
  // With 3 records in the current segment, k = 4 is entry 1 of the closed ones.
  return (const TIMELINE_REC*)_TL.aFinSeg[Level].papItems[k - nCur];
}

I32 TIMELINE_GetRecord(U32 RelLevel, I64 k, TIMELINE_REC* pRec) {
  const U32 Level = _TL.LowestLevel + RelLevel;
  if (Level > TIMELINE_TOP_LEVEL || !pRec) return -1;
  const TIMELINE_REC* p = TIMELINE_GetRawRecord((U8)Level, k);
  if (!p) return -1;
  *pRec = *p;
  // The copy holds a level relative to the lowest one and positions with the base already added;
  // adding pBase to them again would count it twice.
  pRec->Level = (U8)(p->Level - _TL.LowestLevel);
  pRec->Start += _Base(p);
  pRec->End += _Base(p);
  return 0;
}

I64 TIMELINE_FindRecord(U8 Level, U64 Pos) {
  if (Level > TIMELINE_TOP_LEVEL || _NumAll(Level) == 0) return -1;
  // Closed segments are searched first because they hold the higher positions; a miss there leaves
  // only the current segment, whose indexes need no shift.
  const I64 f = VEC_FindPtr(&_TL.aFinSeg[Level], &Pos);
  if (f >= 0) return f + _NumCur(Level);
  return VEC_FindPtr(&_TL.aCurSeg[Level], &Pos);
}

I32 TIMELINE_FindRecords(U8 Level, U64 From, U64 To, I64* pFirst, I64* pLast) {
  if (Level > TIMELINE_TOP_LEVEL || _NumAll(Level) == 0) return -1;
  const I64 a = TIMELINE_FindRecord(Level, From);
  const I64 b = TIMELINE_FindRecord(Level, To);
  if (b < 0) return -1;
  I64 First = a > 0 ? a : 0;
  const TIMELINE_REC* p = TIMELINE_GetRawRecord(Level, First);
  if (!p) return -1;
  // End is exclusive: a record covering 10 to 20 does not contain From = 20, so the range starts
  // at the next one.
  if (From >= p->End + _Base(p)) First++;
  if (b < First) return -1;
  if (pFirst) *pFirst = First;
  if (pLast) *pLast = b;
  return 0;
}

// Expects a record as TIMELINE_GetRecord returns it, since the level is taken as relative and the
// positions as absolute. With lowest level 126, a record of level 1 has its callees at level 128.
I32 TIMELINE_GetCalleeStats(const TIMELINE_REC* pRec, U64* pNumCalls, U64* pTotalLen) {
  if (!pRec) return -1;
  const U32 Level = _TL.LowestLevel + pRec->Level + 1;
  if (Level > TIMELINE_TOP_LEVEL) return -1;
  I64 First = 0;
  I64 Last = 0;
  if (TIMELINE_FindRecords((U8)Level, pRec->Start, pRec->End, &First, &Last) != 0) return -1;
  U64 Total = 0;
  for (I64 k = First; k <= Last; k++) {
    const TIMELINE_REC* p = TIMELINE_GetRawRecord((U8)Level, k);
    Total += p->End - p->Start;
  }
  if (pNumCalls) *pNumCalls = (U64)(Last - First + 1);
  if (pTotalLen) *pTotalLen = Total;
  return 0;
}

I64 TIMELINE_FindMark(U64 Pos) {
  if (_TL.Marks.NumItems == 0) return -1;
  return VEC_FindPtr(&_TL.Marks, &Pos);
}
