// GRAPH_: the graph table, its block cache and statistics.
#include "gui/windows/timeline/graph.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

struct PANE {
  I32 Count = 0;                       // graphs in use
  GRAPH_INFO aGraph[GRAPH_MAX_GRAPHS]; // the records
  GRAPH_SOURCE Source = {};            // the sample-access operations
};

PANE _aPane[GRAPH_NUM_PANES];
// Handed out by reference for a bad pane or index, so a write through such an access lands here
// and stays until GRAPH_ResetTable.
GRAPH_INFO _Spare;

const U8 _aPalette[GRAPH_NUM_COLORS][3] = {
    {229, 106, 111}, {53, 121, 43},   {118, 157, 218}, {177, 79, 13},   {179, 195, 142},
    {171, 123, 5},   {127, 211, 183}, {80, 50, 143},   {197, 135, 165}, {153, 148, 1},
    {170, 29, 36},   {134, 210, 126}, {42, 81, 145},   {244, 151, 88},  {95, 108, 58},
    {255, 204, 83},  {46, 125, 100},  {149, 123, 210}, {130, 55, 95},   {255, 249, 89},
};

bool _IsPane(I32 Pane) {
  return Pane >= 0 && Pane < GRAPH_NUM_PANES;
}

// A record's colour as drawn: its own, or the palette colour of its index when transparent.
QColor _ShownColor(const QColor& Color, I32 Index) {
  return Color.alpha() == 0 ? GRAPH_GetDefaultColor(Index) : Color;
}

const GRAPH_SOURCE* _Source(I32 Pane) {
  return _IsPane(Pane) ? &_aPane[Pane].Source : nullptr;
}

U64 _SampleCount(I32 Pane) {
  const GRAPH_SOURCE* p = _Source(Pane);
  return p && p->pfGetSampleCount ? p->pfGetSampleCount() : 0;
}

U64 _Capacity(I32 Pane) {
  const GRAPH_SOURCE* p = _Source(Pane);
  return p && p->pfGetCapacity ? p->pfGetCapacity() : 0;
}

U64 _SampleTime(I32 Pane, U64 Index) {
  const GRAPH_SOURCE* p = _Source(Pane);
  return p && p->pfGetSampleTime ? p->pfGetSampleTime(Index) : 0;
}

double _SampleValue(const GRAPH_INFO& Info, U64 Index) {
  const GRAPH_SOURCE* p = _Source(Info.Pane);
  return p && p->pfGetSampleValue ? p->pfGetSampleValue(Info.Index, Index) : 0;
}

I64 _SampleIndex(I32 Pane, U64 Time) {
  const GRAPH_SOURCE* p = _Source(Pane);
  return p && p->pfGetSampleIndex ? p->pfGetSampleIndex(Time) : -1;
}

// A factor of 0 counts as not set; multiplying by it would flatten the curve to zero.
bool _IsUnscaled(double Scale) {
  return Scale == 1.0 || Scale == 0.0;
}

void _Extend(double v, double* pLow, double* pHigh) {
  *pLow = std::min(*pLow, v);
  *pHigh = std::max(*pHigh, v);
}

// Extremes of a block within [a, b): whole when it lies inside, else sample by sample.
void _ExtendByBlock(const GRAPH_INFO& Info, const GRAPH_BLOCK& Blk, I64 From, I64 a, I64 b,
                    double* pLow, double* pHigh) {
  I64 End = (I64)Blk.Start + Blk.Count;
  // With a = 150 and b = 420, block 200 to 299 lies inside and its stored extremes suffice. Block
  // 100 to 199 is read from 150 on, and block 400 to 499 only up to 419.
  if (Blk.Start >= a && End <= b) {
    _Extend(Blk.Min, pLow, pHigh);
    _Extend(Blk.Max, pLow, pHigh);
    return;
  }
  for (I64 k = From; k < std::min(b, End); k++)
    _Extend(_SampleValue(Info, (U64)k), pLow, pHigh);
}

// Takes the samples the ring dropped off the front of the cache.
void _DropBlocks(GRAPH_INFO& Info, I64 Excess) {
  // Block starts count from the oldest sample held, so they all move down by Excess before blocks
  // ending at or below 0 are removed. With blocks at 0 and 100 of 100 samples each and Excess 130,
  // the starts become -130 and -30: the first block goes, the second is cut to 70 samples at start
  // 0.
  QList<GRAPH_BLOCK>& Blocks = Info.Blocks;
  for (GRAPH_BLOCK& Blk : Blocks)
    Blk.Start = (I32)(Blk.Start - Excess);
  while (!Blocks.isEmpty() && (I64)Blocks.first().Start + Blocks.first().Count <= 0) {
    Blocks.removeFirst();
  }
  if (Blocks.isEmpty() || Blocks.first().Start >= 0) return;
  GRAPH_BLOCK& First = Blocks.first();
  First.Count += First.Start;
  First.Start = 0;
  // The stored extremes may stem from samples that were cut off, so they are found again from the
  // remaining ones. The source must already number its samples from the new oldest one.
  First.Min = First.Max = _SampleValue(Info, 0);
  for (I32 k = 1; k < First.Count; k++)
    _Extend(_SampleValue(Info, (U64)k), &First.Min, &First.Max);
}

} // namespace

GRAPH_INFO& GRAPH_Get(I32 Pane, I32 Index) {
  if (!_IsPane(Pane) || Index < 0 || Index >= _aPane[Pane].Count) return _Spare;
  return _aPane[Pane].aGraph[Index];
}

I32 GRAPH_GetCount(I32 Pane) {
  return _IsPane(Pane) ? _aPane[Pane].Count : 0;
}

void GRAPH_SetCount(I32 Pane, I32 Count) {
  // Only the count changes; the records stay in place, which GRAPH_GetKeptColor depends on.
  if (_IsPane(Pane)) _aPane[Pane].Count = std::clamp(Count, 0, (I32)GRAPH_MAX_GRAPHS);
}

void GRAPH_SetSource(I32 Pane, const GRAPH_SOURCE* pSource) {
  if (!_IsPane(Pane)) return;
  // The operations are copied, so the caller's structure need not outlive the call.
  _aPane[Pane].Source = pSource ? *pSource : GRAPH_SOURCE{};
}

void GRAPH_ResetTable() {
  for (PANE& P : _aPane) {
    P.Count = 0;
    P.Source = GRAPH_SOURCE{};
    // Clears the whole array and not just the records in use, so that no kept colour survives
    // either.
    for (GRAPH_INFO& G : P.aGraph)
      G = GRAPH_INFO();
  }
  _Spare = GRAPH_INFO();
}

U64 GRAPH_GetSampleCount(I32 Pane) {
  return _SampleCount(Pane);
}

U64 GRAPH_GetSampleTime(I32 Pane, U64 Index) {
  return _SampleTime(Pane, Index);
}

I64 GRAPH_GetSampleIndex(I32 Pane, U64 Time) {
  return _SampleIndex(Pane, Time);
}

I32 GRAPH_GetDisplayFormat(I32 Pane, I32 Graph) {
  const GRAPH_SOURCE* p = _Source(Pane);
  return p && p->pfGetDisplayFormat ? p->pfGetDisplayFormat(Graph) : 0;
}

I32 GRAPH_AddGraph(I32 Pane, const QString& Name, I32 TypeHandle, I32 BaseType, I32 ValueSize,
                   bool IsSigned, const QString& Unit) {
  if (!_IsPane(Pane) || _aPane[Pane].Count >= GRAPH_MAX_GRAPHS) return -1;
  GRAPH_INFO Info;
  Info.Name = Name;
  Info.TypeHandle = TypeHandle;
  Info.BaseType = BaseType;
  Info.ValueSize = ValueSize;
  Info.IsSigned = IsSigned;
  Info.Unit = Unit;
  // Index and Pane must be set before the statistics are built, because the samples are read
  // through them.
  Info.Index = _aPane[Pane].Count;
  Info.Pane = Pane;
  Info.Color = GRAPH_GetDefaultColor(Info.Index);
  // Blocks and statistics over every sample held: the statistics' running average weighs
  // what they hold by the source's count, so they must describe the same samples.
  GRAPH_UpdateStatistics(Info, 0, (U32)_SampleCount(Pane));
  _aPane[Pane].aGraph[Info.Index] = Info;
  return _aPane[Pane].Count++;
}

QColor GRAPH_GetGraphColor(I32 Pane, I32 Index) {
  return _ShownColor(GRAPH_Get(Pane, Index).Color, Index);
}

QColor GRAPH_GetKeptColor(I32 Pane, I32 Index) {
  // Tested against the size of the array instead of the count, so that records of an emptied pane
  // can still be reached.
  const bool Kept = _IsPane(Pane) && Index >= 0 && Index < GRAPH_MAX_GRAPHS;
  return _ShownColor(Kept ? _aPane[Pane].aGraph[Index].Color : _Spare.Color, Index);
}

double GRAPH_GetGraphStatistic(I32 Pane, I32 Index, I32 Kind) {
  const GRAPH_INFO& Info = GRAPH_Get(Pane, Index);
  U64 Count = _SampleCount(Pane);
  switch (Kind) {
  case GRAPH_STAT_COUNT:
    return (double)Count;
  case GRAPH_STAT_LAST_TIME:
    return Count ? (double)_SampleTime(Pane, Count - 1) : 0;
  case GRAPH_STAT_LAST_VALUE: {
    if (!Count) return 0;
    // A nonzero Count came from this pane's source, so p cannot be null here.
    const GRAPH_SOURCE* p = _Source(Pane);
    return p->pfGetSampleValue ? p->pfGetSampleValue(Index, Count - 1) : 0;
  }
  case GRAPH_STAT_MIN:
    return Info.Min;
  case GRAPH_STAT_MAX:
    return Info.Max;
  case GRAPH_STAT_AVERAGE:
    return Info.Average;
  case GRAPH_STAT_NUM_CHANGES:
    return (double)Info.NumChanges;
  case GRAPH_STAT_MIN_CHANGE:
    return Info.MinChange;
  case GRAPH_STAT_MAX_CHANGE:
    return Info.MaxChange;
  case GRAPH_STAT_MAX_DELTA:
    return (double)Info.MaxDelta;
  case GRAPH_STAT_MAX_DELTA_INDEX:
    return (double)Info.MaxDeltaIndex;
  default:
    return 0;
  }
}

void GRAPH_GetValueRange(I32 Pane, I64 Origin, I64 From, I64 To, double* pLow, double* pHigh) {
  double Low = DBL_MAX, High = -DBL_MAX;
  // Turns times of the shared axis into the source's own unsigned times, cut at 0. With Origin
  // 500, From 200 and To 900, the source is asked for 0 to 400.
  U64 a = (U64)std::max<I64>(0, From - Origin);
  U64 b = (U64)std::max<I64>(0, To - Origin);
  for (I32 i = 0; i < GRAPH_GetCount(Pane); i++) {
    const GRAPH_INFO& Info = GRAPH_Get(Pane, i);
    if (!Info.Visible) continue;
    double l, h;
    GRAPH_GetMinMax(Info, a, b, &l, &h);
    if (!_IsUnscaled(Info.Scale)) {
      l *= Info.Scale;
      h *= Info.Scale;
    }
    // A negative scale turns the extremes round.
    _Extend(std::min(l, h), &Low, &High);
    _Extend(std::max(l, h), &Low, &High);
  }
  // The start values are still there when no visible graph was met; they must not reach the caller
  // as a range.
  if (Low == DBL_MAX || High == -DBL_MAX) Low = High = 0;
  *pLow = Low;
  *pHigh = High;
}

void GRAPH_ResetColors(I32 Pane) {
  for (I32 i = 0; i < GRAPH_GetCount(Pane); i++)
    GRAPH_Get(Pane, i).Color = QColor(Qt::transparent);
}

void GRAPH_ResetPaneStatistics(I32 Pane) {
  for (I32 i = 0; i < GRAPH_GetCount(Pane); i++)
    GRAPH_ResetStatistics(GRAPH_Get(Pane, i));
}

QString GRAPH_GetCommonUnit(I32 Pane) {
  I32 n = GRAPH_GetCount(Pane);
  if (n == 0) return QString();
  const QString& Unit = GRAPH_Get(Pane, 0).Unit;
  for (I32 i = 1; i < n; i++) {
    if (GRAPH_Get(Pane, i).Unit != Unit) return QString();
  }
  return Unit;
}

QColor GRAPH_GetDefaultColor(I32 n) {
  if (n < 0) return QColor(0, 0, 0);
  const U8* p = _aPalette[n % GRAPH_NUM_COLORS];
  return QColor(p[0], p[1], p[2]);
}

void GRAPH_ResetStatistics(GRAPH_INFO& Info) {
  // A fresh record supplies the start values, so they are defined only in GRAPH_INFO. Name,
  // colour, scale and the link to the source are left alone.
  const GRAPH_INFO Def;
  Info.Min = Def.Min;
  Info.Max = Def.Max;
  Info.MinChange = Def.MinChange;
  Info.MaxChange = Def.MaxChange;
  Info.Average = Def.Average;
  Info.MaxDelta = Def.MaxDelta;
  Info.MaxDeltaIndex = Def.MaxDeltaIndex;
  Info.NumChanges = Def.NumChanges;
  Info.LastValue = Def.LastValue;
  Info.HasLastValue = Def.HasLastValue;
  Info.Blocks.clear();
}

void GRAPH_UpdateStatistics(GRAPH_INFO& Info, U64 First, U32 Count) {
  U64 Total = _SampleCount(Info.Pane);
  // Runs before the pane test, since the power pane needs its blocks although it leaves right
  // after.
  GRAPH_UpdateBlocks(Info, First, Count);
  if (Info.Pane == GRAPH_PANE_POWER) return;
  double Sum = 0, v = 0;
  for (U64 k = First; k < First + Count; k++) {
    v = _SampleValue(Info, k);
    I64 t = (I64)_SampleTime(Info.Pane, k);
    if (Total > 1) {
      _Extend(v, &Info.Min, &Info.Max);
    } else {
      // A lone sample is both extremes, whatever the record held before.
      Info.Min = Info.Max = v;
    }
    // The sample before the oldest one held left the ring; the pair it makes with the oldest
    // is still a consecutive pair of the stream.
    if (k == 0 && Info.HasLastValue) {
      // Only the value change is taken: the record keeps the last value but not its time, so this
      // pair cannot count towards MaxDelta.
      const double d = v - Info.LastValue;
      if (d > Info.MaxChange) Info.MaxChange = d;
      if (d < Info.MinChange) Info.MinChange = d;
      if (std::fabs(d) >= (double)GRAPH_EPSILON) Info.NumChanges++;
    }
    if (k > 0) {
      // When k is First, this reads a sample of the previous batch, so the pair across the border
      // between two batches is counted too.
      double d = v - _SampleValue(Info, k - 1);
      if (d > Info.MaxChange) Info.MaxChange = d;
      if (d < Info.MinChange) Info.MinChange = d;
      if (std::fabs(d) >= (double)GRAPH_EPSILON) Info.NumChanges++;
      I64 u = (I64)_SampleTime(Info.Pane, k - 1);
      // The comparison is strict, so among equal gaps the one met first keeps its index.
      if (Total > 1 && t - u > Info.MaxDelta) {
        Info.MaxDelta = t - u;
        Info.MaxDeltaIndex = (I64)k;
      }
    }
    Sum += v;
  }
  // An empty batch must leave LastValue as it is, because v was never read.
  if (Count > 0) {
    Info.LastValue = v;
    Info.HasLastValue = true;
  }
  if (Total > 1) {
    double c = Count;
    double Avg = Count ? Sum / c : 0;
    // Weighs the batch by its count and the old average by the rest. With Total 10, Count 4, a
    // batch average of 5 and an old average of 2, the result is (20 + 12) / 10 = 3.2. An empty
    // batch leaves the average unchanged.
    Info.Average = (Avg * c + (double)(Total - Count) * Info.Average) / (double)Total;
  } else {
    Info.Average = Count ? v : 0;
  }
}

void GRAPH_UpdateBlocks(GRAPH_INFO& Info, U64 First, U64 Count) {
  if (Count == 0) return;
  I64 Covered = GRAPH_GetCoveredSampleCount(Info);
  // The new samples follow the cached ones: the ring dropped what the cache holds beyond First
  // (with a backlog of several batches, more than this batch's count).
  if (Covered > (I64)First) {
    // With 1000 samples cached and First at 900, the oldest 100 leave the cache, so that the new
    // sample 900 directly follows the cached ones.
    _DropBlocks(Info, Covered - (I64)First);
    Covered = GRAPH_GetCoveredSampleCount(Info);
  }
  for (U64 i = 0; i < Count; i++) {
    double v = _SampleValue(Info, First + i);
    // Only the last block grows, and a new one starts when it is full. Blocks between the first
    // and the last thus hold exactly GRAPH_BLOCK_SIZE samples, which GRAPH_GetCoveredSampleCount
    // relies on.
    if (!Info.Blocks.isEmpty() && Info.Blocks.last().Count < GRAPH_BLOCK_SIZE) {
      GRAPH_BLOCK& Last = Info.Blocks.last();
      _Extend(v, &Last.Min, &Last.Max);
      Last.Count++;
    } else {
      // Covered still is the count before this batch, so adding i gives the sample's index. With
      // 250 covered, the first 50 new samples fill the block at 200 and the next one opens a block
      // at 300.
      Info.Blocks.append(GRAPH_BLOCK{(I32)(Covered + (I64)i), 1, v, v});
    }
  }
  // Keeps the cache within the ring's size. A source that reports a capacity of 0 ends up with no
  // blocks at all.
  I64 Excess = Covered + (I64)Count - (I64)_Capacity(Info.Pane);
  if (Excess > 0) _DropBlocks(Info, Excess);
}

I64 GRAPH_GetCoveredSampleCount(const GRAPH_INFO& Info) {
  qsizetype n = Info.Blocks.size();
  if (n == 0) return 0;
  if (n == 1) return Info.Blocks.first().Count;
  // The first block may have been cut and the last may still be filling; those between are full.
  // Five blocks with 40 in the first and 25 in the last give 40 + 25 + 300 = 365.
  return (I64)Info.Blocks.first().Count + Info.Blocks.last().Count +
         (I64)GRAPH_BLOCK_SIZE * (I64)(n - 2);
}

I32 GRAPH_FindBlock(const GRAPH_INFO& Info, I64 Sample) {
  const QList<GRAPH_BLOCK>& Blocks = Info.Blocks;
  if (Blocks.isEmpty() || Sample < Blocks.first().Start) return -1;
  // Finds the first block starting at or after the sample. With starts 0, 100 and 200, sample 150
  // finds the block at 200 and steps back to position 1, while sample 100 matches position 1
  // exactly.
  auto It = std::lower_bound(Blocks.begin(), Blocks.end(), Sample,
                             [](const GRAPH_BLOCK& B, I64 s) { return (I64)B.Start < s; });
  // A sample past the newest one also gets the last block, so callers must not take the answer as
  // proof that the sample is held.
  if (It == Blocks.end()) return (I32)(Blocks.size() - 1);
  I32 Pos = (I32)(It - Blocks.begin());
  return It->Start == Sample ? Pos : Pos - 1;
}

void GRAPH_GetMinMax(const GRAPH_INFO& Info, U64 From, U64 To, double* pLow, double* pHigh) {
  GRAPH_GetMinMaxOfSamples(Info, _SampleIndex(Info.Pane, From), _SampleIndex(Info.Pane, To), pLow,
                           pHigh);
}

void GRAPH_GetMinMaxOfSamples(const GRAPH_INFO& Info, I64 a, I64 b, double* pLow, double* pHigh) {
  *pLow = *pHigh = 0;
  I32 A = GRAPH_FindBlock(Info, a);
  I32 B = GRAPH_FindBlock(Info, b);
  // An index of -1, as a missing source gives, finds no block and leaves both results at 0.
  if (A < 0 || B < 0) return;
  // Sample a seeds both extremes, so an empty range with a equal to b yields its value.
  double Low = _SampleValue(Info, (U64)a), High = Low;
  _ExtendByBlock(Info, Info.Blocks[A], a, a, b, &Low, &High);
  if (B != A) _ExtendByBlock(Info, Info.Blocks[B], Info.Blocks[B].Start, a, b, &Low, &High);
  // Blocks strictly between the two ends lie wholly in the range. However long it is, samples are
  // read one by one from the two end blocks at most.
  for (I32 i = A + 1; i < B; i++) {
    _Extend(Info.Blocks[i].Min, &Low, &High);
    _Extend(Info.Blocks[i].Max, &Low, &High);
  }
  *pLow = Low;
  *pHigh = High;
}

double GRAPH_GetScaledValue(const GRAPH_INFO& Info, U64 Sample) {
  double v = _SampleValue(Info, Sample);
  return _IsUnscaled(Info.Scale) ? v : v * Info.Scale;
}

double GRAPH_GetPeakValue(const GRAPH_INFO& Info, U64 From, U64 To) {
  double Low, High;
  GRAPH_GetMinMax(Info, From, To, &Low, &High);
  if (!_IsUnscaled(Info.Scale)) {
    Low *= Info.Scale;
    High *= Info.Scale;
  }
  // The sign is kept: -8 and 5 give -8, and equal magnitudes give High. Since magnitudes are
  // compared, the extremes need no reordering after a negative scale.
  return std::fabs(Low) > std::fabs(High) ? Low : High;
}
