// CCodeProfileDataModel: the statistics of the items, from the profile counts. Each update
// recomputes both blocks over a subtree; nothing is patched.
#include <algorithm>

#include "core/coreif.h"
#include "core/log.h"
#include "gui/framework/viewstreams.h"
#include "gui/windows/trace/CCodeProfileDataModel.h"
#include "symbols/code.h"
#include "symbols/prof.h"
#include "symbols/symdb.h"

namespace {

const I32 INST_FLAG_CONDITIONAL = 0x800; // INST_INFO Flags: conditionally executed

bool _IsConditional(U64 Addr) {
  INST_INFO Info = {};
  return Core::GetInstInfo(Addr, &Info) >= 0 && (Info.Flags & INST_FLAG_CONDITIONAL);
}

// Percentages in single precision: the count times 100, divided by the total.
float _Percent(U64 Count, U32 Total) {
  return Total ? (float)Count * 100.0f / (float)Total : 0.0f;
}

// An unpopulated "[NoFunction]" item has no range of its own; its code is in Ranges.
bool _HasOwnRange(const CCodeProfileItem& Item) {
  return Item.Size != 0 || Item.Ranges.isEmpty();
}

// The profile figures of the item's own range, or their sums over its Ranges; each range's
// counts are walked once for all of them.
// WithData: the data figures of the item's data pieces too, when it has its own range.
PROF_RANGE_FIGURES _RangeFigures(const CCodeProfileItem& Item, bool WithData = false) {
  if (_HasOwnRange(Item)) {
    return WithData ? PROF_GetRangeFiguresWithData(Item.Addr, Item.End(), Item.DataRanges)
                    : PROF_GetRangeFigures(Item.Addr, Item.End());
  }
  PROF_RANGE_FIGURES Sum;
  for (const CAddrRange& r : Item.Ranges) {
    const PROF_RANGE_FIGURES f = PROF_GetRangeFigures(r.Start, r.End());
    Sum.FetchCount += f.FetchCount;
    Sum.RunCount += f.RunCount;
    Sum.CoveredInsts += f.CoveredInsts;
    Sum.OneWayConds += f.OneWayConds;
    Sum.CoveredLines += f.CoveredLines;
    Sum.PartialLines += f.PartialLines;
  }
  return Sum;
}

// A function item whose figures are its own range's: they give its run count too (the fetch
// count of its first address), so the finishing walk reads no count of its own.
bool _FiguresGiveRunCount(const CCodeProfileItem& Item) {
  return Item.Type == CPI_FUNC && !Item.HasRealChildren() && _HasOwnRange(Item);
}

// A count of instructions or lines of the item's code, kept in 32 bits (saturated): no
// function has more instructions than a U32 counts.
U32 _Saturated(U64 Count) {
  return (U32)std::min<U64>(Count, UINT32_MAX);
}

// The walks visit siblings in order, but a large tree's items are not in the cache and the
// visit of each item's own children and range figures hides the order from the hardware: the
// walks ask for a sibling a few places ahead.
const size_t PREFETCH_AHEAD = 4; // siblings

void _Prefetch(const std::vector<CCodeProfileItem>& Siblings, size_t i) {
  if (i + PREFETCH_AHEAD >= Siblings.size()) return;
  const char* p = reinterpret_cast<const char*>(&Siblings[i + PREFETCH_AHEAD]);
  for (size_t Offset = 0; Offset < sizeof(CCodeProfileItem); Offset += 64)
    __builtin_prefetch(p + Offset);
}

// An item's load: its fetch count in percent of the reference's.
float _LoadOf(U64 FetchCnt, U64 RefFetch) {
  return RefFetch ? (float)FetchCnt / (float)RefFetch * 100.0f : 0.0f;
}

void _WarnDataFetch(const QString& ItemText) {
  LOG_Warning(QStringLiteral("Detected fetches from incorrectly determined data address: ") +
              ItemText);
}

} // namespace

// What an item's own step reads of its children's blocks, summed as each child's step ends,
// while the child is still in the cache, instead of in loops over the children afterwards.
struct CCodeProfileDataModel::CHILD_SUMS {
  const CCodeProfileItem* pOwner = nullptr; // the item whose children these are
  U64 FetchCnt = 0;                         // the block's sums, as the item's own block holds them
  U64 ExecCnt = 0;
  U32 NumInstsCovered = 0;
  U32 NumInstsPartial = 0;
  U32 NumLinesCovered = 0;
  U32 NumLinesPartial = 0;
  U64 OthersFetchCnt = 0; // unfiltered fetch counts of the children not "[Unaccounted]"
  U64 RunCnt = 0;         // unfiltered run counts, final when the first pass finishes items
  bool Fetched = false;   // a child not excluded from coverage was fetched (unfiltered)
  bool Uncovered = false; // such a child has no covered instruction (unfiltered)

  void Add(const CCodeProfileItem& Child, int Block, bool CovExcluded) {
    const CODE_PROFILE_STATS &c = Child.Stats[Block], &u = Child.Stats[CP_STATS_UNFILTERED];
    FetchCnt += c.FetchCnt;
    ExecCnt += c.ExecCnt;
    NumInstsCovered += c.NumInstsCovered;
    NumInstsPartial += c.NumInstsPartial;
    NumLinesCovered += c.NumLinesCovered;
    NumLinesPartial += c.NumLinesPartial;
    if (Child.Type != CPI_UNACCOUNTED) OthersFetchCnt += u.FetchCnt;
    RunCnt += u.RunCnt;
    if (CovExcluded) return;
    Fetched |= u.FetchCnt != 0;
    Uncovered |= u.NumInstsCovered == 0;
  }
};

bool CCodeProfileDataModel::_IsExcludedIn(const CCodeProfileItem& Item, int Block, int Kind) const {
  return Block == CP_STATS_FILTERED && IsExcluded(Item, Kind);
}

// Within a statistics update: the exclusions its filtered pass noted; none without exclusions.
bool CCodeProfileDataModel::_StatsExcluded(const CCodeProfileItem& Item, int Block,
                                           int Kind) const {
  return Block == CP_STATS_FILTERED && _AnyExcluded && (Item.ExclBits & Kind) != 0;
}

void CCodeProfileDataModel::UpdateCounts(CCodeProfileItem& Item, int Block) {
  const bool HasReal = Item.HasRealChildren();
  if (HasReal) {
    for (CCodeProfileItem& Child : Item.Children)
      UpdateCounts(Child, Block);
  }
  CODE_PROFILE_STATS& s = Item.Stats[Block];
  s.NumInsts = 0;
  s.NumLines = 0;
  if (_IsExcludedIn(Item, Block, CP_FILTER_COVERAGE)) return;
  if (HasReal) {
    for (const CCodeProfileItem& Child : Item.Children) {
      s.NumInsts += Child.Stats[Block].NumInsts;
      s.NumLines += Child.Stats[Block].NumLines;
    }
    if (Item.Type == CPI_SRC_LINE) s.NumLines = 1;
    return;
  }
  switch (Item.Type) {
  case CPI_SRC_LINE:
  case CPI_NO_LINE:
    s.NumInsts = Item.Ranges.isEmpty() ? 0 : (U32)CODE_GetInstCountOfRanges(Item.Ranges);
    break;
  case CPI_INST:
    s.NumInsts = 1;
    break;
  case CPI_UNACCOUNTED:
    break;
  default:
    s.NumInsts = _HasOwnRange(Item) ? (U32)CODE_GetInstCount(Item.Addr, Item.End())
                                    : (U32)CODE_GetInstCountOfRanges(Item.Ranges);
    break;
  }
  switch (Item.Type) {
  case CPI_FUNC:
  case CPI_INLINED_FUNC:
  case CPI_SRC_FILE:
  case CPI_NO_SOURCE:
  case CPI_NO_FUNCTION:
  case CPI_ROOT:
    s.NumLines = _HasOwnRange(Item) ? (U32)ELF_GetRangeLineCount({Item.Addr, Item.Size})
                                    : (U32)ELF_GetRangesLineCount(Item.Ranges);
    break;
  case CPI_SRC_LINE:
    s.NumLines = 1;
    break;
  default:
    break;
  }
}

// Without exclusions the filtered block of an item whose counts equal the unfiltered ones is
// the unfiltered block, so it is copied instead of computed again. The unfiltered pass, which
// leaves the counts as they are, finds whether they agree.
//
// With loads relative to the root, that pass also finishes each item as its step ends (run
// count, copy, maxima), taking the root's fetch count of the last update as the reference:
// when the root's new count is the same, as it is while the counts do not change, no second
// walk goes over the tree; else a walk sets the loads again. An item whose covered counts were
// limited is finished after the pass, in the order of the walk, as the finishing walk did.
void CCodeProfileDataModel::UpdateStatistics(CCodeProfileItem& Item) {
  _Limited.clear();
  _LimitedInOrder.clear();
  _AnyExcluded = !LoadFilters.Excluded.isEmpty() || !CoverageFilters.Excluded.isEmpty();
  _CountsSame = true;
  _FinishInFirstPass = !_AnyExcluded && !HasOption(CPM_PARENT_RELATIVE_LOAD);
  // A rebuilt root has no count yet: the last update's stands for it.
  _RefFetchGuess = &Item == &Root ? _LastRootFetch : Root.Stats[CP_STATS_UNFILTERED].FetchCnt;
  MaxLoad = MaxInstCoverage = MaxSrcCoverage = 0;
  _ComputeStats(Item, CP_STATS_UNFILTERED, nullptr);
  const bool Same = !_AnyExcluded && _CountsSame;
  if (Same && _FinishInFirstPass) {
    for (CCodeProfileItem* pLimited : _LimitedInOrder) {
      _CopyOwnUnfilteredStats(*pLimited);
      _UpdateOwnMaxima(*pLimited);
    }
    if (Root.Stats[CP_STATS_UNFILTERED].FetchCnt != _RefFetchGuess) {
      MaxLoad = 0;
      _SetCopiedLoads(Item);
    }
  } else if (Same) {
    _FinishCopiedStats(Item);
  } else {
    MaxLoad = MaxInstCoverage = MaxSrcCoverage = 0; // the first pass's finishing is undone
    _ComputeStats(Item, CP_STATS_FILTERED, nullptr);
    _FinishStats(Item);
  }
  _FinishInFirstPass = false;
  _LastRootFetch = Root.Stats[CP_STATS_UNFILTERED].FetchCnt;
  _Limited.clear();
  _LimitedInOrder.clear();
}

// The first pass's finishing step of an item, as _FinishCopiedStats takes it, with the loads
// from the root's fetch count that the update expects. The filtered block keeps its counts:
// when they differ from the unfiltered ones, the filtered pass computes it after all.
void CCodeProfileDataModel::_FinishInPass(CCodeProfileItem& Item, U64 ChildRunCnt) {
  _SetOwnRunCount(Item, ChildRunCnt);
  CODE_PROFILE_STATS& u = Item.Stats[CP_STATS_UNFILTERED];
  u.Load = _LoadOf(u.FetchCnt, _RefFetchGuess);
  if (!_Limited.isEmpty() && _Limited.contains(&Item)) {
    _LimitedInOrder.push_back(&Item);
    return;
  }
  CODE_PROFILE_STATS& f = Item.Stats[CP_STATS_FILTERED];
  const U32 NumInsts = f.NumInsts, NumLines = f.NumLines;
  f = Item.Stats[CP_STATS_UNFILTERED];
  f.NumInsts = NumInsts;
  f.NumLines = NumLines;
  _UpdateOwnMaxima(Item);
}

// The loads of both blocks again, from the root's final fetch count, and their maximum.
void CCodeProfileDataModel::_SetCopiedLoads(CCodeProfileItem& Item) {
  for (size_t i = 0; i < Item.Children.size(); i++) {
    _Prefetch(Item.Children, i);
    _SetCopiedLoads(Item.Children[i]);
  }
  CODE_PROFILE_STATS &u = Item.Stats[CP_STATS_UNFILTERED], &f = Item.Stats[CP_STATS_FILTERED];
  u.Load = _LoadOf(u.FetchCnt, Root.Stats[CP_STATS_UNFILTERED].FetchCnt);
  f.Load = u.Load;
  MaxLoad = std::max(MaxLoad, f.Load);
}

// The run counts and loads, the filtered block from the unfiltered one and the maxima in one
// walk: an item's own steps read only its children's blocks, its unfiltered block and the
// reference item's unfiltered fetch count, all final when it is visited. Returns the item's
// run count, which its parent's may sum.
U64 CCodeProfileDataModel::_FinishCopiedStats(CCodeProfileItem& Item) {
  U64 ChildRunCnt = 0;
  for (size_t i = 0; i < Item.Children.size(); i++) {
    _Prefetch(Item.Children, i);
    ChildRunCnt += _FinishCopiedStats(Item.Children[i]);
  }
  _OwnRunCountAndLoad(Item, CP_STATS_UNFILTERED, ChildRunCnt);
  _CopyOwnUnfilteredStats(Item);
  _UpdateOwnMaxima(Item);
  return Item.Stats[CP_STATS_UNFILTERED].RunCnt;
}

// An item whose unfiltered covered counts were limited is computed again: its filtered pass
// warns of the data fetches too.
void CCodeProfileDataModel::_CopyOwnUnfilteredStats(CCodeProfileItem& Item) {
  const CODE_PROFILE_STATS& u = Item.Stats[CP_STATS_UNFILTERED];
  CODE_PROFILE_STATS& f = Item.Stats[CP_STATS_FILTERED];
  if (!_Limited.contains(&Item)) {
    f = u;
    return;
  }
  _ComputeOwnStats(Item, CP_STATS_FILTERED, _SumsOfChildren(Item, CP_STATS_FILTERED), nullptr);
  f.RunCnt = u.RunCnt;
  f.Load = u.Load;
}

void CCodeProfileDataModel::_CopyUnfilteredCounts(CCodeProfileItem& Item) {
  Item.Stats[CP_STATS_FILTERED].NumInsts = Item.Stats[CP_STATS_UNFILTERED].NumInsts;
  Item.Stats[CP_STATS_FILTERED].NumLines = Item.Stats[CP_STATS_UNFILTERED].NumLines;
  for (CCodeProfileItem& Child : Item.Children)
    _CopyUnfilteredCounts(Child);
}

// The run counts, the loads of both blocks and the maxima in one walk, as _FinishCopiedStats
// does: each step reads only the children's final blocks and the reference item's fetch count,
// which the statistics passes completed.
U64 CCodeProfileDataModel::_FinishStats(CCodeProfileItem& Item) {
  U64 ChildRunCnt = 0;
  for (CCodeProfileItem& Child : Item.Children)
    ChildRunCnt += _FinishStats(Child);
  _OwnRunCountAndLoad(Item, CP_STATS_UNFILTERED, ChildRunCnt);
  _OwnRunCountAndLoad(Item, CP_STATS_FILTERED, ChildRunCnt);
  _UpdateOwnMaxima(Item);
  return Item.Stats[CP_STATS_UNFILTERED].RunCnt;
}

void CCodeProfileDataModel::_UpdateOwnMaxima(const CCodeProfileItem& Item) {
  const CODE_PROFILE_STATS& s = Item.Stats[CP_STATS_FILTERED];
  if (!_StatsExcluded(Item, CP_STATS_FILTERED, CP_FILTER_LOAD)) MaxLoad = std::max(MaxLoad, s.Load);
  if (!_StatsExcluded(Item, CP_STATS_FILTERED, CP_FILTER_COVERAGE)) {
    MaxInstCoverage = std::max({MaxInstCoverage, s.InstCoverage, s.InstPartial});
    MaxSrcCoverage = std::max({MaxSrcCoverage, s.SrcCoverage, s.SrcPartial});
  }
}

// The filtered pass notes each item's exclusions before its children are computed, so that
// the steps after it (a line's children, the maxima) read them without a lookup. Each child's
// block is added to the item's sums as its step ends; the item's own block then adds to the
// parent's sums.
void CCodeProfileDataModel::_ComputeStats(CCodeProfileItem& Item, int Block,
                                          CHILD_SUMS* pParentSums) {
  if (Block == CP_STATS_FILTERED && _AnyExcluded) {
    Item.ExclBits = (U8)((IsExcluded(Item, CP_FILTER_LOAD) ? CP_FILTER_LOAD : 0) |
                         (IsExcluded(Item, CP_FILTER_COVERAGE) ? CP_FILTER_COVERAGE : 0));
  }
  CHILD_SUMS Sums;
  Sums.pOwner = &Item;
  for (size_t i = 0; i < Item.Children.size(); i++) {
    _Prefetch(Item.Children, i);
    _ComputeStats(Item.Children[i], Block, &Sums);
  }
  if (Block == CP_STATS_UNFILTERED) {
    const CODE_PROFILE_STATS &u = Item.Stats[CP_STATS_UNFILTERED],
                             &f = Item.Stats[CP_STATS_FILTERED];
    _CountsSame = _CountsSame && u.NumInsts == f.NumInsts && u.NumLines == f.NumLines;
  }
  _ComputeOwnStats(Item, Block, Sums, pParentSums);
  if (_FinishInFirstPass && Block == CP_STATS_UNFILTERED) _FinishInPass(Item, Sums.RunCnt);
  if (pParentSums) pParentSums->Add(Item, Block, _StatsExcluded(Item, Block, CP_FILTER_COVERAGE));
}

// The sums of the children's blocks, final when asked for.
CCodeProfileDataModel::CHILD_SUMS
CCodeProfileDataModel::_SumsOfChildren(const CCodeProfileItem& Item, int Block) const {
  CHILD_SUMS Sums;
  Sums.pOwner = &Item;
  for (const CCodeProfileItem& Child : Item.Children)
    Sums.Add(Child, Block, _StatsExcluded(Child, Block, CP_FILTER_COVERAGE));
  return Sums;
}

void CCodeProfileDataModel::_ComputeOwnStats(CCodeProfileItem& Item, int Block,
                                             const CHILD_SUMS& Sums,
                                             const CHILD_SUMS* pParentSums) {
  CODE_PROFILE_STATS& s = Item.Stats[Block];
  const U32 NumInsts = s.NumInsts, NumLines = s.NumLines;
  s = CODE_PROFILE_STATS();
  s.NumInsts = NumInsts;
  s.NumLines = NumLines;
  switch (Item.Type) {
  case CPI_FUNC:
  case CPI_NO_FUNCTION:
    _ComputeFuncStats(Item, Block, Sums);
    break;
  case CPI_SRC_LINE:
  case CPI_NO_LINE:
    _ComputeLineStats(Item, Block, Sums);
    break;
  case CPI_INST:
    _ComputeInstStats(Item, Block);
    break;
  case CPI_UNACCOUNTED:
    _ComputeUnaccountedStats(Item, Block, pParentSums);
    break;
  case CPI_SRC_FILE:
  case CPI_NO_SOURCE:
  case CPI_ROOT:
    _SumChildStats(Item, Block, Sums);
    break;
  default:
    break;
  }
  s.InstCoverage = _Percent(s.NumInstsCovered, s.NumInsts);
  s.InstPartial = _Percent(s.NumInstsPartial, s.NumInsts);
  s.SrcCoverage = _Percent(s.NumLinesCovered, s.NumLines);
  s.SrcPartial = _Percent(s.NumLinesPartial, s.NumLines);
}

void CCodeProfileDataModel::_SumChildStats(CCodeProfileItem& Item, int Block,
                                           const CHILD_SUMS& Sums) {
  CODE_PROFILE_STATS& s = Item.Stats[Block];
  if (!_StatsExcluded(Item, Block, CP_FILTER_LOAD)) {
    s.FetchCnt += Sums.FetchCnt;
    s.ExecCnt += Sums.ExecCnt;
  }
  if (!_StatsExcluded(Item, Block, CP_FILTER_COVERAGE)) {
    s.NumInstsCovered += Sums.NumInstsCovered;
    s.NumInstsPartial += Sums.NumInstsPartial;
    s.NumLinesCovered += Sums.NumLinesCovered;
    s.NumLinesPartial += Sums.NumLinesPartial;
  }
}

void CCodeProfileDataModel::_ComputeFuncStats(CCodeProfileItem& Item, int Block,
                                              const CHILD_SUMS& Sums) {
  if (Item.HasRealChildren()) {
    _SumChildStats(Item, Block, Sums);
  } else if (PROF_GetTotalFetchCount()) {
    CODE_PROFILE_STATS& s = Item.Stats[Block];
    const bool Load = !_StatsExcluded(Item, Block, CP_FILTER_LOAD);
    const bool Cov = !_StatsExcluded(Item, Block, CP_FILTER_COVERAGE);
    // The unfiltered pass probes the data pieces: their figures come cached with the rest.
    const bool WithData = Block == CP_STATS_UNFILTERED && !Item.DataRanges.isEmpty();
    const PROF_RANGE_FIGURES f =
        (Load || Cov) ? _RangeFigures(Item, WithData) : PROF_RANGE_FIGURES();
    if (Load) {
      s.FetchCnt = f.FetchCount;
      s.ExecCnt = f.RunCount;
    }
    if (Cov) {
      s.NumInstsCovered = _Saturated(f.CoveredInsts);
      s.NumInstsPartial = _Saturated(f.OneWayConds);
      s.NumLinesCovered = _Saturated(f.CoveredLines);
      s.NumLinesPartial = _Saturated(f.PartialLines);
    }
    if (Block == CP_STATS_UNFILTERED && _FiguresGiveRunCount(Item)) s.RunCnt = f.FirstFetchCount;
    _CheckDataRanges(Item, Block, f.HasDataFigures ? &f : nullptr);
    return;
  }
  _CheckDataRanges(Item, Block);
}

// Fetches inside a function's data ranges mean the data was mistaken; the covered counts are
// limited to the totals. Each statistics pass checks the block it computed (the other block is
// recomputed by its own pass); the data ranges are probed once per update, in the unfiltered
// pass, from pData when it holds their figures. The item's text is made once, for the first
// warning.
void CCodeProfileDataModel::_CheckDataRanges(CCodeProfileItem& Item, int Block,
                                             const PROF_RANGE_FIGURES* pData) {
  if (Item.DataRanges.isEmpty() || !PROF_GetTotalFetchCount()) return;
  QString Text;
  auto Warn = [&]() {
    if (Text.isNull()) Text = Item.GetText();
    _WarnDataFetch(Text);
  };
  const bool Probe = Block == CP_STATS_UNFILTERED;
  CODE_PROFILE_STATS& s = Item.Stats[Block];
  if (Probe && (pData ? pData->DataFetchedInsts : PROF_GetRangesFetchedInstCount(Item.DataRanges)))
    Warn();
  if (s.NumInstsCovered > s.NumInsts) {
    Warn();
    s.NumInstsCovered = s.NumInsts;
    if (Probe) _Limited.insert(&Item);
  }
  if (Probe &&
      (pData ? pData->DataExecutedLines : PROF_GetRangesExecutedLineCount(Item.DataRanges)))
    Warn();
  if (s.NumLinesCovered > s.NumLines) {
    Warn();
    s.NumLinesCovered = s.NumLines;
    if (Probe) _Limited.insert(&Item);
  }
}

void CCodeProfileDataModel::_ComputeLineStats(CCodeProfileItem& Item, int Block,
                                              const CHILD_SUMS& Sums) {
  CODE_PROFILE_STATS& s = Item.Stats[Block];
  s.NumLinesCovered = s.NumInstsCovered = s.NumInstsPartial = s.NumLinesPartial = 0;
  _SumChildStats(Item, Block, Sums);
  if (_StatsExcluded(Item, Block, CP_FILTER_COVERAGE) || s.NumLines == 0) return;
  s.NumLinesPartial = (Sums.Fetched && Sums.Uncovered) ? 1 : 0;
  s.NumLinesCovered = (Sums.Fetched && !Sums.Uncovered) ? 1 : 0;
}

void CCodeProfileDataModel::_ComputeInstStats(CCodeProfileItem& Item, int Block) {
  CODE_PROFILE_STATS& s = Item.Stats[Block];
  const U64 Total = PROF_GetTotalFetchCount();
  const bool NoLoad = _StatsExcluded(Item, Block, CP_FILTER_LOAD) || !Total;
  const bool NoCov = _StatsExcluded(Item, Block, CP_FILTER_COVERAGE);
  s.FetchCnt = (NoLoad || Item.Addr == ~0ull) ? 0 : PROF_GetCount(PROF_FETCH, Item.Addr);
  s.ExecCnt = NoLoad ? 0 : PROF_GetExecCount(Item.Addr);
  s.NumInstsPartial = 0;
  if (!NoCov && Total && _IsConditional(Item.Addr)) {
    const int State = PROF_GetExecState(Item.Addr);
    s.NumInstsPartial = (State == PROF_NEVER_EXECUTED || State == PROF_ALWAYS_EXECUTED) ? 1 : 0;
  }
  s.NumLinesCovered = s.NumLinesPartial = 0;
  s.NumInstsCovered = (!NoCov && Total && PROF_IsInstCovered(Item.Addr)) ? 1 : 0;
}

// The fetches outside the other top-level items. As the root's last child, the item finds
// their sum in the root's sums: every other child was computed before it.
void CCodeProfileDataModel::_ComputeUnaccountedStats(CCodeProfileItem& Item, int Block,
                                                     const CHILD_SUMS* pParentSums) {
  const U64 Total = PROF_GetTotalFetchCount();
  U64 Sum = 0;
  if (pParentSums && pParentSums->pOwner == &Root && &Item == &Root.Children.back()) {
    Sum = pParentSums->OthersFetchCnt;
  } else {
    for (const CCodeProfileItem& Top : Root.Children) {
      if (Top.Type != CPI_UNACCOUNTED) Sum += Top.Stats[CP_STATS_UNFILTERED].FetchCnt;
    }
  }
  U64 n = Total > Sum ? Total - Sum : 0;
  if (_StatsExcluded(Item, Block, CP_FILTER_LOAD)) n = 0;
  Item.Stats[Block].FetchCnt = n;
}

// An instruction runs as often as it was executed, and a function whose figures give it as
// often as its first address was fetched: the unfiltered pass of this update, which always
// comes first, read that count into its unfiltered block (zero without fetches too).
// ChildRunCnt: the sum of the children's unfiltered run counts, final.
void CCodeProfileDataModel::_OwnRunCountAndLoad(CCodeProfileItem& Item, int Block,
                                                U64 ChildRunCnt) {
  _SetOwnRunCount(Item, ChildRunCnt);
  const CCodeProfileItem* pRef =
      (HasOption(CPM_PARENT_RELATIVE_LOAD) && Item.Parent) ? Item.Parent : &Root;
  const U64 RefFetch = pRef->Stats[Block].FetchCnt;
  CODE_PROFILE_STATS& s = Item.Stats[Block];
  s.Load = _LoadOf(s.FetchCnt, RefFetch);
}

// The run count of both blocks (see _OwnRunCountAndLoad).
void CCodeProfileDataModel::_SetOwnRunCount(CCodeProfileItem& Item, U64 ChildRunCnt) {
  const CODE_PROFILE_STATS& u = Item.Stats[CP_STATS_UNFILTERED];
  const U64 Run = Item.Type == CPI_INST        ? u.ExecCnt
                  : _FiguresGiveRunCount(Item) ? u.RunCnt
                                               : _RunCountOf(Item, ChildRunCnt);
  Item.Stats[CP_STATS_UNFILTERED].RunCnt = Run;
  Item.Stats[CP_STATS_FILTERED].RunCnt = Run;
}

// A placeholder without an address of its own, and a line, run as often as the first address of
// their code was fetched; an item without any code has run count 0.
U64 CCodeProfileDataModel::GetRunCount(const CCodeProfileItem& Item) const {
  U64 ChildRunCnt = 0;
  if (Item.Type == CPI_SRC_FILE || Item.Type == CPI_NO_SOURCE || Item.Type == CPI_ROOT) {
    for (const CCodeProfileItem& Child : Item.Children)
      ChildRunCnt += Child.Stats[CP_STATS_UNFILTERED].RunCnt;
  }
  return _RunCountOf(Item, ChildRunCnt);
}

// GetRunCount with the sum of the children's unfiltered run counts given.
U64 CCodeProfileDataModel::_RunCountOf(const CCodeProfileItem& Item, U64 ChildRunCnt) const {
  if (!PROF_GetTotalFetchCount()) return 0;
  auto FetchAt = [](U64 a) { return a == ~0ull ? 0 : PROF_GetCount(PROF_FETCH, a); };
  auto FirstRange = [&](const CCodeProfileItem& i) {
    return i.Ranges.isEmpty() ? 0 : FetchAt(i.Ranges.front().Start);
  };
  switch (Item.Type) {
  case CPI_FUNC:
  case CPI_INLINED_FUNC:
    return FetchAt(Item.Addr);
  case CPI_NO_FUNCTION:
  case CPI_SRC_LINE:
    return FirstRange(Item);
  case CPI_SRC_FILE:
  case CPI_NO_SOURCE:
  case CPI_ROOT:
    return ChildRunCnt;
  case CPI_INST:
    return PROF_GetExecCount(Item.Addr);
  default:
    return 0;
  }
}

U64 CCodeProfileDataModel::GetDataFetchCount(const CCodeProfileItem& Item) const {
  if (!PROF_GetTotalFetchCount()) return 0;
  U64 n = Item.DataRanges.isEmpty() ? 0 : PROF_GetRangesFetchCount(Item.DataRanges);
  for (const CCodeProfileItem& Child : Item.Children)
    n += GetDataFetchCount(Child);
  return n;
}

// The view asks the probe for the statistics of these ranges, with or without this model.
void CCodeProfileDataModel::UpdateStatRanges() {
  static_assert((U64)CP_MAX_ITEM_SIZE == (U64)CViewStreams::STAT_MAX_FUNC_SIZE,
                "a function too large for an item has no statistics range either");
  CViewStreams::GetInstance()->UpdateStatRanges();
}
