// CCodeProfileDataModel: the item model of the code profile. It owns the tree of
// CCodeProfileItem (built from the symbol database, lazily or whole), the statistics of every
// item computed from the profile counts (symbols/prof.h), the load and coverage filter sets
// and the option flags, and presents each item in six columns with texts, icons, check boxes,
// sort keys and bar values.
//
// The first model constructed is the program's profile model: the item-key lookup and the
// address tests that the profile statistics use go through it. GUI thread only.
#pragma once

#include <QHash>
#include <QSet>
#include <QStringList>

#include "gui/framework/CTableModel.h"
#include "gui/windows/trace/CCodeProfileItem.h"
#include "script/action_table.h"

struct PROF_RANGE_FIGURES;

struct ELF_LINE_RUNS;

// One filter.
struct CODE_PROFILE_FILTER {
  QString sFilter;  // the pattern
  U64 Addr = ~0ull; // the address it resolves to; all ones none
  int Include = 0;  // 1 include, 0 exclude
};

// An item key (CCodeProfileItem::GetKey) as the model's hashes hold it. The hash keeps the
// order of the keys, which for instructions is that of their addresses, so that a walk over the
// tree finds its keys' entries near each other in the table instead of one cache miss each.
struct CP_ITEM_KEY {
  U32 Key; // the item key
  CP_ITEM_KEY(U32 k) : Key(k) {}
  bool operator==(const CP_ITEM_KEY& o) const { return Key == o.Key; }
};
// An instruction's key grows by 32 per byte of address: the shifted key keeps neighbours near
// each other, and the low bits pick one of 32 streams far apart, so that keys that differ only
// there (the symbol handles of functions, which are often consecutive) do not pile up on one
// bucket.
inline size_t qHash(CP_ITEM_KEY k, size_t Seed = 0) noexcept {
  return ((size_t)(k.Key >> 5) + (size_t)(k.Key & 31) * 0x9E3779B9u) ^ Seed;
}

// One filter set: the load set or the coverage set. Copied by value.
struct CODE_PROFILE_FILTER_SET {
  QList<CODE_PROFILE_FILTER> Filters; // in the order added and applied
  QHash<CP_ITEM_KEY, bool> Excluded;  // keys of the excluded items (value always true)
};

// Option flags.
enum CODE_PROFILE_OPTION : U32 {
  CPM_FULL_PATHS = 0x1,              // file items built afterwards show full paths
  CPM_GROUP_BY_FILES = 0x80,         // top level made of source files
  CPM_SORT_RESPECTS_FILTERS = 0x100, // sort keys and totals from the filtered block
  CPM_PARENT_RELATIVE_LOAD = 0x200,  // load relative to the parent item
};

// Filter kinds of AddFilters, IsExcluded and GetFilteredItems.
enum : int {
  CP_FILTER_LOAD = 1,     // load filters
  CP_FILTER_COVERAGE = 2, // coverage filters (any value but 1)
};

// The commands a check box runs.
enum : int {
  CP_ACTION_PROFILE_EXCLUDE = ACTION_ID("Profile.Exclude"),
  CP_ACTION_PROFILE_INCLUDE = ACTION_ID("Profile.Include"),
  CP_ACTION_COVERAGE_EXCLUDE = ACTION_ID("Coverage.Exclude"),
  CP_ACTION_COVERAGE_INCLUDE = ACTION_ID("Coverage.Include"),
};

enum : U64 { CP_MAX_ITEM_SIZE = 1000000 }; // bytes of a function, line row or instruction item

class CCodeProfileDataModel : public CTableModel {
  Q_OBJECT
public:
  explicit CCodeProfileDataModel(QAbstractItemView* pView = nullptr);
  ~CCodeProfileDataModel() override;

  // The program's profile model (the first constructed); null before.
  static CCodeProfileDataModel* GetProfileModel();
  // The item of every failed lookup.
  static CCodeProfileItem& DefaultItem();
  // Milliseconds of the NotifyTopLevelChanged throttle; null: the wall clock.
  typedef I64 CLOCK_FUNC();
  static void SetClock(CLOCK_FUNC* pfClock);

  // ---- Qt ----
  QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& Index) const override;
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& = QModelIndex()) const override { return 6; }
  QVariant data(const QModelIndex& Index, int Role) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;

  // The item of an index; the default item for an invalid one.
  CCodeProfileItem* GetItem(const QModelIndex& Index) const;
  QModelIndex IndexOf(const CCodeProfileItem* pItem, int Column = 0) const;

  void Clear() override;
  void InvalidateCache();
  void SetOption(U32 Flag, bool On);
  bool HasOption(U32 Flag) const { return (Options & Flag) != 0; }
  void NotifyTopLevelChanged();
  bool IsProfileTreeEmpty() const;
  bool IsCodeUninitialized(const CCodeProfileItem& Item) const;

  // ---- Statistics ----
  void UpdateCounts(CCodeProfileItem& Item, int Block);
  void UpdateStatistics(CCodeProfileItem& Item);
  void UpdateStatistics() { UpdateStatistics(Root); }
  // The statistics ranges are the view's (CViewStreams::GetStatRanges): recomputes them.
  void UpdateStatRanges();
  U64 GetDataFetchCount(const CCodeProfileItem& Item) const;
  U64 GetRunCount(const CCodeProfileItem& Item) const;

  // ---- Tree ----
  void Rebuild(bool Lazy, bool Sort);
  void SetRoot(const CCodeProfileItem& Tree);
  bool Populate(const QModelIndex& Index, bool Relink);
  void PopulateAll(const QModelIndex& Index);
  void RebuildItemIndex();
  static CCodeProfileItem* FindItemByKey(U32 Key);

  // ---- Filters ----
  void AddFilters(const QStringList& Patterns, int Include, int Kind);
  void ApplyFilters(CCodeProfileItem& Item, const QModelIndex& Index, CODE_PROFILE_FILTER_SET& Set,
                    int First);
  void RemoveAllFilters();
  bool IsExcluded(const CCodeProfileItem& Item, int Kind) const;
  int GetFilterState(const CCodeProfileItem& Item, const CODE_PROFILE_FILTER_SET& Set) const;
  void ToggleItemFilter(const QModelIndex& Index);
  void ToggleItemFilters(const QModelIndex& Index);
  CCodeProfileItem GetFilteredItems(int Kind) const;
  static bool IsAddrExcludedFromCoverage(U64 Addr);
  static bool IsAddrExcludedFromLoad(U64 Addr);

  float MaxLoad = 0;                       // largest filtered load
  float MaxInstCoverage = 0;               // largest filtered instruction (partial) coverage
  float MaxSrcCoverage = 0;                // largest filtered source (partial) coverage
  CODE_PROFILE_FILTER_SET LoadFilters;     // load filters
  CODE_PROFILE_FILTER_SET CoverageFilters; // coverage filters
  bool Lazy = true;                        // build lazily during Rebuild
  U32 Options = 0;                         // CODE_PROFILE_OPTION flags
  QHash<CP_ITEM_KEY, CCodeProfileItem*> ItemIndex; // item key -> item; the profile model's only
  CCodeProfileItem Root;                           // root of the tree

private:
  friend struct CODEPROFILE_PEEK;
  int _FilterDepth = 0;       // ApplyFilters or PopulateAll running (populations defer statistics)
  bool _StatsPending = false; // a population deferred the statistics
  bool _AnyExcluded = false;  // statistics update running with exclusions (items' ExclBits)
  QSet<const CCodeProfileItem*> _Limited; // items whose unfiltered covered counts were limited
  bool _CountsSame = false;        // within a statistics update: both blocks' counts agree so far
  bool _FinishInFirstPass = false; // within a statistics update: the unfiltered pass finishes
  std::vector<CCodeProfileItem*> _LimitedInOrder; // _Limited in the order of the walk
  U64 _RefFetchGuess = 0; // within a statistics update: the root's fetch count it expects
  U64 _LastRootFetch = 0; // the root's unfiltered fetch count after the last update
  // Statistics
  struct CHILD_SUMS;
  void _ComputeStats(CCodeProfileItem& Item, int Block, CHILD_SUMS* pParentSums);
  void _ComputeOwnStats(CCodeProfileItem& Item, int Block, const CHILD_SUMS& Sums,
                        const CHILD_SUMS* pParentSums);
  CHILD_SUMS _SumsOfChildren(const CCodeProfileItem& Item, int Block) const;
  void _SumChildStats(CCodeProfileItem& Item, int Block, const CHILD_SUMS& Sums);
  void _ComputeFuncStats(CCodeProfileItem& Item, int Block, const CHILD_SUMS& Sums);
  void _CheckDataRanges(CCodeProfileItem& Item, int Block,
                        const PROF_RANGE_FIGURES* pData = nullptr);
  void _ComputeLineStats(CCodeProfileItem& Item, int Block, const CHILD_SUMS& Sums);
  void _ComputeInstStats(CCodeProfileItem& Item, int Block);
  void _ComputeUnaccountedStats(CCodeProfileItem& Item, int Block, const CHILD_SUMS* pParentSums);
  void _OwnRunCountAndLoad(CCodeProfileItem& Item, int Block, U64 ChildRunCnt);
  void _SetOwnRunCount(CCodeProfileItem& Item, U64 ChildRunCnt);
  U64 _RunCountOf(const CCodeProfileItem& Item, U64 ChildRunCnt) const;
  U64 _FinishStats(CCodeProfileItem& Item);
  void _FinishInPass(CCodeProfileItem& Item, U64 ChildRunCnt);
  void _SetCopiedLoads(CCodeProfileItem& Item);
  void _UpdateOwnMaxima(const CCodeProfileItem& Item);
  U64 _FinishCopiedStats(CCodeProfileItem& Item);
  void _CopyOwnUnfilteredStats(CCodeProfileItem& Item);
  static void _CopyUnfilteredCounts(CCodeProfileItem& Item);
  bool _IsExcludedIn(const CCodeProfileItem& Item, int Block, int Kind) const;
  bool _StatsExcluded(const CCodeProfileItem& Item, int Block, int Kind) const;
  // Tree
  void _ClearTree();
  CCodeProfileItem _BuildTree(bool Sort);
  void _BuildSrcFileItems(CCodeProfileItem& Root);
  CCodeProfileItem _BuildSrcFileItem(U32 FileNo);
  void _BuildFuncItems(CCodeProfileItem& Parent, I32 FileNo, const QList<ELF_SYM_HANDLE>& Funcs);
  CCodeProfileItem _BuildFuncItem(ELF_SYM_HANDLE hSym);
  CCodeProfileItem _BuildNoFunctionItem(I32 FileNo);
  void _BuildLineItems(CCodeProfileItem& Parent, const QAddrRanges& Code, const QAddrRanges& Data);
  CCodeProfileItem _BuildLineItem(ELF_LINE_RUNS& Row); // takes the runs
  CCodeProfileItem _BuildNoLineItem(const QAddrRanges& Code);
  void _BuildInstItems(CCodeProfileItem& Parent, const QAddrRanges& Ranges, const CSrcLoc& Loc);
  static void _FindInsts(const CAddrRange& Range, std::vector<CAddrRange>& Insts);
  bool _PopulateAll(const QModelIndex& Index);
  void _RebuildSubtree(CCodeProfileItem& Item);
  void _IndexItems(CCodeProfileItem& Item);
  // Filters
  void _ApplyFilter(CCodeProfileItem& Item, const QModelIndex& Index,
                    const CODE_PROFILE_FILTER& Filter, CODE_PROFILE_FILTER_SET& Set, bool Covered);
  bool _Matches(const CCodeProfileItem& Item, const CODE_PROFILE_FILTER& Filter) const;
  U64 _ResolveFilterAddr(const QString& Pattern) const;
  void _SetExcluded(CCodeProfileItem& Item, CODE_PROFILE_FILTER_SET& Set, bool Include);
  void _OnFiltersChanged();
  void _CollectExcluded(const CCodeProfileItem& Item, const CODE_PROFILE_FILTER_SET& Set,
                        QList<CCodeProfileItem>& Out) const;
  int _LeafStates(const CCodeProfileItem& Item, const CODE_PROFILE_FILTER_SET& Set) const;
  void _RunFilterCommand(int Id, const CCodeProfileItem& Item);
  // Roles
  QVariant _DisplayData(const CCodeProfileItem& Item, int Column) const;
  QVariant _IconData(const QModelIndex& Index, const CCodeProfileItem& Item) const;
  QVariant _SortKey(const CCodeProfileItem& Item, int Column) const;
  QVariant _SortKey2(const CCodeProfileItem& Item, int Column) const;
  QVariant _BarData(const QModelIndex& Index, const CCodeProfileItem& Item) const;
  QVariant _SumData(const CCodeProfileItem& Item, int Column) const;
  int _SortableData(const CCodeProfileItem& Item, int Column) const;
  const CODE_PROFILE_STATS& _SortBlock(const CCodeProfileItem& Item) const;
};
