// CCodeProfileDataModel: the load and coverage filters. A filter names items by a pattern and
// includes or excludes them with everything below them; the result of a set is its hash of
// excluded item keys, which the statistics, texts and check states read.
#include <QCoreApplication>
#include <algorithm>

#include "core/coreif.h"
#include "core/sysvar.h"
#include "gui/framework/viewdata.h"
#include "gui/windows/trace/CCodeProfileDataModel.h"
#include "script/action.h"
#include "symbols/progress.h"
#include "symbols/prof.h"
#include "symbols/symdb.h"

namespace {

// Hexadecimal text as an unsigned number of Bits bits; false when it is none.
bool _ReadHex(const QString& Text, int Bits, U64* pValue) {
  bool Ok = false;
  const U64 v = Text.toULongLong(&Ok, 16);
  if (!Ok || (Bits == 32 && v > 0xFFFFFFFFull)) return false;
  *pValue = v;
  return true;
}

bool _HasHexPrefix(const QString& Text) {
  const QString t = Text.trimmed();
  return t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
}

// The function of exactly that name, 0 when none.
ELF_SYM_HANDLE _FindFuncByName(const QString& Name) {
  for (ELF_SYM_HANDLE h : ELF_FindSymsByName(Name, true, false, false, true, false)) {
    if (ELF_IsFunc(h)) return h;
  }
  return 0;
}

} // namespace

bool CCodeProfileDataModel::IsExcluded(const CCodeProfileItem& Item, int Kind) const {
  const CODE_PROFILE_FILTER_SET& Set = Kind == CP_FILTER_LOAD ? LoadFilters : CoverageFilters;
  return Set.Excluded.contains(Item.GetKey());
}

void CCodeProfileDataModel::AddFilters(const QStringList& Patterns, int Include, int Kind) {
  CODE_PROFILE_FILTER_SET& Set = Kind == CP_FILTER_LOAD ? LoadFilters : CoverageFilters;
  int First = (int)Set.Filters.size();
  for (const QString& Pattern : Patterns) {
    if (Pattern == QLatin1String("*")) {
      Set.Filters.clear();
      First = 0;
    }
    CODE_PROFILE_FILTER Filter;
    Filter.sFilter = Pattern;
    Filter.Include = Include ? 1 : 0;
    Set.Filters.append(Filter);
  }
  // The statistics that the populations defer follow in _OnFiltersChanged, once.
  _FilterDepth++;
  ApplyFilters(Root, QModelIndex(), Set, First);
  _FilterDepth--;
  _StatsPending = false;
  _OnFiltersChanged();
}

// A hexadecimal text is an address, unless it also names a function and has no "0x": then
// that function's start. Other texts go through the location reader.
U64 CCodeProfileDataModel::_ResolveFilterAddr(const QString& Pattern) const {
  U64 Addr = ~0ull;
  if (_ReadHex(Pattern, 64, &Addr)) {
    if (_HasHexPrefix(Pattern)) return Addr;
    const ELF_SYM_HANDLE hFunc = _FindFuncByName(Pattern);
    return hFunc ? ELF_GetFuncAddrRange(hFunc).Start : Addr;
  }
  const CSrcLoc Loc = CSrcLoc::FromText(Pattern);
  const U64 a = Loc.IsValid() ? ELF_GetSrcLocAddr(Loc) : ~0ull;
  return a;
}

void CCodeProfileDataModel::ApplyFilters(CCodeProfileItem& Item, const QModelIndex& Index,
                                         CODE_PROFILE_FILTER_SET& Set, int First) {
  const int Num = (int)Set.Filters.size() - First;
  if (Num <= 0) return;
  PROGRESS_Start(0, Num, QStringLiteral("Applying code profile filters..."));
  PROGRESS_SetValue(1);
  _FilterDepth++;
  for (int i = First; i < (int)Set.Filters.size(); i++) {
    PROGRESS_SetValue(i - First + 1);
    CODE_PROFILE_FILTER& Filter = Set.Filters[i];
    Filter.Addr = _ResolveFilterAddr(Filter.sFilter);
    const CODE_PROFILE_FILTER Applied = Filter;
    _ApplyFilter(Item, Index, Applied, Set, false);
    QCoreApplication::processEvents();
  }
  PROGRESS_End();
  Root.UpdateChildLinks();
  RebuildItemIndex();
  if (--_FilterDepth == 0 && _StatsPending) {
    _StatsPending = false;
    UpdateStatistics(Root);
  }
}

bool CCodeProfileDataModel::_Matches(const CCodeProfileItem& Item,
                                     const CODE_PROFILE_FILTER& Filter) const {
  const QString& P = Filter.sFilter;
  if (P == QLatin1String("*")) return true;
  QString Text = Item.GetText();
  Text.remove(QChar(0x2008));
  const bool Head = P.startsWith(QLatin1Char('*')), Tail = P.endsWith(QLatin1Char('*'));
  if (Head && Tail) return Text.contains(P.mid(1, P.size() - 2));
  if (Head) return Text.endsWith(P.mid(1));
  if (Tail) return Text.startsWith(P.left(P.size() - 1));
  if (Item.Type == CPI_INST) {
    U64 v = 0;
    if (_ReadHex(P, 32, &v) && v == Item.GetAddr()) return true;
  }
  return P == Item.GetFilterName();
}

// Include removes the keys of the item and its direct parent, and so on down the subtree;
// exclude inserts the keys of the item and of every descendant.
void CCodeProfileDataModel::_SetExcluded(CCodeProfileItem& Item, CODE_PROFILE_FILTER_SET& Set,
                                         bool Include) {
  if (Include) {
    Set.Excluded.remove(Item.GetKey());
    if (Item.Parent) Set.Excluded.remove(Item.Parent->GetKey());
  } else {
    Set.Excluded.insert(Item.GetKey(), true);
  }
  for (CCodeProfileItem& Child : Item.Children)
    _SetExcluded(Child, Set, Include);
}

// A lazily built item is populated before it is matched, so that an exclusion reaches the
// items that its expansion builds.
// Once an item matched, its subtree's keys are set; a descendant that matches too sets them
// again only when its population built new items (Covered: an ancestor set them all).
void CCodeProfileDataModel::_ApplyFilter(CCodeProfileItem& Item, const QModelIndex& Index,
                                         const CODE_PROFILE_FILTER& Filter,
                                         CODE_PROFILE_FILTER_SET& Set, bool Covered) {
  if (Filter.Addr != ~0ull && Item.Type == CPI_FUNC &&
      !(Filter.Addr >= Item.Addr && Filter.Addr < Item.End()))
    return;
  if (Index.isValid() && Populate(Index, false)) Covered = false;
  if (_Matches(Item, Filter) && !Covered) {
    _SetExcluded(Item, Set, Filter.Include != 0);
    Covered = true;
  }
  for (size_t i = 0; i < Item.Children.size(); i++) {
    CCodeProfileItem& Child = Item.Children[i];
    _ApplyFilter(Child, Child.IsReal() ? IndexOf(&Child) : QModelIndex(), Filter, Set, Covered);
  }
}

void CCodeProfileDataModel::RemoveAllFilters() {
  LoadFilters = CODE_PROFILE_FILTER_SET();
  CoverageFilters = CODE_PROFILE_FILTER_SET();
  _OnFiltersChanged();
}

void CCodeProfileDataModel::_OnFiltersChanged() {
  UpdateCounts(Root, CP_STATS_FILTERED);
  UpdateCounts(Root, CP_STATS_UNFILTERED);
  UpdateStatistics(Root);
  if (!SYSVAR_GetInt(PREF_EXEC_PROFILE_RESPECTS_FILTERS)) return;
  PROF_ClearCaches();
  CViewData::GetInstance()->NoteProfileChanged();
}

int CCodeProfileDataModel::_LeafStates(const CCodeProfileItem& Item,
                                       const CODE_PROFILE_FILTER_SET& Set) const {
  if (Item.Children.empty()) return Set.Excluded.contains(Item.GetKey()) ? 1 : 2;
  int States = 0;
  for (const CCodeProfileItem& Child : Item.Children) {
    States |= _LeafStates(Child, Set);
    if (States == 3) break;
  }
  return States;
}

// 0 excluded; 1 partly excluded (or every leaf excluded); 2 included.
int CCodeProfileDataModel::GetFilterState(const CCodeProfileItem& Item,
                                          const CODE_PROFILE_FILTER_SET& Set) const {
  if (Set.Excluded.contains(Item.GetKey())) return 0;
  if (Item.Children.empty()) return 2;
  return _LeafStates(Item, Set) == 2 ? 2 : 1;
}

void CCodeProfileDataModel::_RunFilterCommand(int Id, const CCodeProfileItem& Item) {
  ACTION_SetArgVariants(Id, Item.GetFilterName());
  ACTION_Trigger(Id);
}

void CCodeProfileDataModel::ToggleItemFilter(const QModelIndex& Index) {
  const CCodeProfileItem& Item = *GetItem(Index);
  if (!Item.IsReal()) return;
  if (Index.column() == 5) {
    _RunFilterCommand(IsExcluded(Item, CP_FILTER_LOAD) ? CP_ACTION_PROFILE_INCLUDE
                                                       : CP_ACTION_PROFILE_EXCLUDE,
                      Item);
  } else if (Index.column() == 2) {
    _RunFilterCommand(IsExcluded(Item, CP_FILTER_COVERAGE) ? CP_ACTION_COVERAGE_INCLUDE
                                                           : CP_ACTION_COVERAGE_EXCLUDE,
                      Item);
  }
}

void CCodeProfileDataModel::ToggleItemFilters(const QModelIndex& Index) {
  // The item is copied: the commands rebuild parts of the tree.
  const CCodeProfileItem* pItem = GetItem(Index);
  if (!pItem->IsReal()) return;
  CCodeProfileItem Item = *pItem;
  Item.Parent = nullptr;
  Item.Children.clear();
  Item.Key = pItem->GetKey();
  const bool Load = IsExcluded(Item, CP_FILTER_LOAD), Cov = IsExcluded(Item, CP_FILTER_COVERAGE);
  if (!Load) _RunFilterCommand(CP_ACTION_PROFILE_EXCLUDE, Item);
  if (!Cov) _RunFilterCommand(CP_ACTION_COVERAGE_EXCLUDE, Item);
  if (Load && Cov) {
    _RunFilterCommand(CP_ACTION_PROFILE_INCLUDE, Item);
    _RunFilterCommand(CP_ACTION_COVERAGE_INCLUDE, Item);
  }
}

void CCodeProfileDataModel::_CollectExcluded(const CCodeProfileItem& Item,
                                             const CODE_PROFILE_FILTER_SET& Set,
                                             QList<CCodeProfileItem>& Out) const {
  if (Set.Excluded.contains(Item.GetKey())) {
    if (Item.Type != CPI_ROOT && Item.Type != CPI_UNACCOUNTED) Out.append(Item);
    return;
  }
  if (!Item.HasRealChildren()) return;
  for (const CCodeProfileItem& Child : Item.Children)
    _CollectExcluded(Child, Set, Out);
}

namespace {

// The group of an item in the list of filtered items; texts sort groups 0 and 1.
int _FilteredGroup(CODE_PROFILE_ITEM_TYPE Type) {
  switch (Type) {
  case CPI_SRC_FILE:
  case CPI_NO_SOURCE:
    return 0;
  case CPI_FUNC:
  case CPI_INLINED_FUNC:
  case CPI_NO_FUNCTION:
    return 1;
  case CPI_SRC_LINE:
  case CPI_NO_LINE:
    return 2;
  default:
    return 3;
  }
}

} // namespace

CCodeProfileItem CCodeProfileDataModel::GetFilteredItems(int Kind) const {
  const CODE_PROFILE_FILTER_SET& Set = Kind == CP_FILTER_LOAD ? LoadFilters : CoverageFilters;
  QList<CCodeProfileItem> Found;
  _CollectExcluded(Root, Set, Found);
  std::vector<CCodeProfileItem> Groups[4];
  for (const CCodeProfileItem& Item : Found)
    Groups[_FilteredGroup(Item.Type)].push_back(Item);
  CCodeProfileItem Result;
  for (int g = 0; g < 4; g++) {
    std::vector<CCodeProfileItem>& v = Groups[g];
    if (g < 2) {
      std::reverse(v.begin(), v.end());
      std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) {
        return a.GetText().toLower() < b.GetText().toLower();
      });
    }
    for (CCodeProfileItem& Item : v)
      Result.Children.push_back(std::move(Item));
  }
  Result.UpdateChildLinks();
  return Result;
}

namespace {

bool _IsAddrExcluded(U64 Addr, int Kind) {
  CCodeProfileDataModel* pModel = CCodeProfileDataModel::GetProfileModel();
  if (!pModel || Addr == ~0ull) return false;
  INST_INFO Info = {};
  U64 s = Core::GetInstInfo(Addr, &Info) >= 0 ? Info.Size : 0;
  if (Addr + s <= Addr) s = 0;
  U32 Key = CCodeProfileItem::InstKey(Addr, s);
  // The key itself is tested when the index holds it (the item found has that key).
  if (!pModel->ItemIndex.contains(Key)) Key = CCodeProfileDataModel::DefaultItem().GetKey();
  const CODE_PROFILE_FILTER_SET& Set =
      Kind == CP_FILTER_LOAD ? pModel->LoadFilters : pModel->CoverageFilters;
  return Set.Excluded.contains(Key);
}

} // namespace

bool CCodeProfileDataModel::IsAddrExcludedFromCoverage(U64 Addr) {
  return _IsAddrExcluded(Addr, CP_FILTER_COVERAGE);
}

bool CCodeProfileDataModel::IsAddrExcludedFromLoad(U64 Addr) {
  return _IsAddrExcluded(Addr, CP_FILTER_LOAD);
}
