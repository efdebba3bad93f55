// CCodeProfileDataModel: building the tree from the symbol database, lazily or whole, the
// population of lazily built items on expansion, sorting and the item-key index.
#include <algorithm>
#include <map>
#include <tuple>

#include "core/coreif.h"
#include "device/coremod.h"
#include "gui/windows/trace/CCodeProfileDataModel.h"
#include "symbols/prof.h"
#include "symbols/symdb.h"

namespace {

const U32 DWARF_TAG_COMPILE_UNIT = 17;
const U32 DWARF_TAG_SUBPROGRAM = 46;

// Line items ordered by line, column, then file number.
struct LINE_KEY {
  U32 Line, Column, FileNo;
  bool operator<(const LINE_KEY& o) const {
    return std::tie(Line, Column, FileNo) < std::tie(o.Line, o.Column, o.FileNo);
  }
};

bool _IsUsableRange(U64 Start, U64 Size) {
  return Size != 0 && Start != ~0ull && Size <= CP_MAX_ITEM_SIZE;
}

} // namespace

void CCodeProfileDataModel::Rebuild(bool bLazy, bool Sort) {
  Lazy = bLazy;
  BeginResetModel();
  _ClearTree();
  CCodeProfileItem Tree = _BuildTree(Sort);
  // The built tree is linked; the move links the top level to Root, and the levels below move
  // with their vectors, so their links stay.
  Root = std::move(Tree);
  Root.Parent = nullptr;
  RebuildItemIndex();
  Lazy = false;
  UpdateStatRanges();
  UpdateStatistics(Root);
  EndResetModel();
  ApplyFilters(Root, QModelIndex(), LoadFilters, 0);
  ApplyFilters(Root, QModelIndex(), CoverageFilters, 0);
}

void CCodeProfileDataModel::SetRoot(const CCodeProfileItem& Tree) {
  BeginResetModel();
  _ClearTree();
  Root = Tree;
  Root.Parent = nullptr;
  Root.UpdateChildLinks();
  RebuildItemIndex();
  UpdateStatistics(Root);
  EndResetModel();
}

CCodeProfileItem CCodeProfileDataModel::_BuildTree(bool Sort) {
  CCodeProfileItem Tree;
  Tree.Type = CPI_ROOT;
  if (HasOption(CPM_GROUP_BY_FILES)) {
    _BuildSrcFileItems(Tree);
  } else {
    _BuildFuncItems(Tree, -1, ELF_GetFuncs());
  }
  if (!Tree.Children.empty()) {
    CCodeProfileItem Unaccounted = CCodeProfileItem::MakePlaceholder(CPI_UNACCOUNTED);
    Unaccounted.hSym = CP_UNACCOUNTED_HSYM;
    Tree.Children.push_back(std::move(Unaccounted));
  }
  // The sort links every level it orders.
  if (Sort)
    Tree.SortChildren();
  else
    Tree.UpdateChildLinks();
  UpdateCounts(Tree, CP_STATS_UNFILTERED);
  // Only coverage exclusions make the filtered counts differ.
  if (CoverageFilters.Excluded.isEmpty())
    _CopyUnfilteredCounts(Tree);
  else
    UpdateCounts(Tree, CP_STATS_FILTERED);
  return Tree;
}

void CCodeProfileDataModel::_BuildSrcFileItems(CCodeProfileItem& Tree) {
  QList<U32> FileNos = ELF_GetSrcFileNos();
  std::sort(FileNos.begin(), FileNos.end());
  FileNos.erase(std::unique(FileNos.begin(), FileNos.end()), FileNos.end());
  bool Any = false;
  Tree.Children.reserve((size_t)FileNos.size() + 2);
  for (U32 FileNo : FileNos) {
    CCodeProfileItem File = _BuildSrcFileItem(FileNo);
    if (!File.IsReal()) continue;
    Tree.Children.push_back(std::move(File));
    Any = true;
  }
  if (!Any) return;
  CCodeProfileItem NoSource = CCodeProfileItem::MakePlaceholder(CPI_NO_SOURCE);
  NoSource.FileNo = -1;
  _BuildFuncItems(NoSource, -1, ELF_GetFuncsWithoutSrc());
  Tree.Children.push_back(std::move(NoSource));
}

CCodeProfileItem CCodeProfileDataModel::_BuildSrcFileItem(U32 FileNo) {
  const CAddrRange Range = ELF_GetSrcFileAddrRange(FileNo);
  if (Range.Size == 0 || Range.Start == ~0ull) return CCodeProfileItem();
  CCodeProfileItem File;
  File.Addr = Range.Start;
  File.Size = Range.Size;
  File.Ranges = ELF_GetSrcFileAddrRanges(FileNo);
  File.FullPath = HasOption(CPM_FULL_PATHS);
  File.SrcLoc = CSrcLoc(FileNo, 0);
  File.Type = CPI_SRC_FILE;
  File.FileNo = (I32)FileNo;
  _BuildFuncItems(File, (I32)FileNo, ELF_GetSrcFileFuncs(FileNo));
  return File;
}

void CCodeProfileDataModel::_BuildFuncItems(CCodeProfileItem& Parent, I32 FileNo,
                                            const QList<ELF_SYM_HANDLE>& Funcs) {
  // Room for the "[NoFunction]" and "[Unaccounted]" items too: the items move once.
  Parent.Children.reserve(Parent.Children.size() + (size_t)Funcs.size() + 2);
  for (ELF_SYM_HANDLE h : Funcs) {
    CCodeProfileItem Func = _BuildFuncItem(h);
    if (Func.IsReal()) Parent.Children.push_back(std::move(Func));
  }
  CCodeProfileItem NoFunc = _BuildNoFunctionItem(FileNo);
  if (NoFunc.IsReal()) Parent.Children.push_back(std::move(NoFunc));
}

CCodeProfileItem CCodeProfileDataModel::_BuildFuncItem(ELF_SYM_HANDLE h) {
  CCodeProfileItem Func;
  const CAddrRange Range = ELF_GetFuncAddrRange(h);
  Func.Addr = Range.Start;
  Func.Size = Range.Size;
  Func.DataRanges = ELF_GetRangeDataPieces(Range);
  Func.SrcLoc = ELF_GetFuncSrcLoc(h);
  Func.hSym = h;
  const bool HasRange = Func.Addr != ~0ull && !(Func.Addr == 0 && Func.Size == 0);
  if (ELF_IsElfSymHandle(h)) {
    Func.Type = CPI_FUNC;
  } else {
    switch (ELF_GetSymKind(h)) {
    case DWARF_TAG_SUBPROGRAM:
      Func.Type = HasRange ? CPI_FUNC : CPI_INLINED_FUNC;
      break;
    case DWARF_TAG_COMPILE_UNIT:
      Func.Type = CPI_SRC_FILE;
      break;
    default:
      return CCodeProfileItem();
    }
  }
  if (Func.Type == CPI_INLINED_FUNC) return Func;
  if (!_IsUsableRange(Func.Addr, Func.Size)) return CCodeProfileItem();
  if (Lazy) {
    Func.Children.emplace_back();
  } else {
    _BuildLineItems(Func, {{Func.Addr, Func.Size}}, Func.DataRanges);
  }
  return Func;
}

// Code of a file outside its functions; in a lazy tree it waits for its expansion behind a
// placeholder child like a function, so that this code counts in lazy trees too.
CCodeProfileItem CCodeProfileDataModel::_BuildNoFunctionItem(I32 FileNo) {
  CCodeProfileItem NoFunc = CCodeProfileItem::MakePlaceholder(CPI_NO_FUNCTION);
  NoFunc.FileNo = -1;
  NoFunc.Ranges = ELF_GetSrcFileNonFuncRanges((U32)FileNo);
  if (NoFunc.Ranges.isEmpty()) return CCodeProfileItem();
  if (Lazy) {
    NoFunc.Children.emplace_back();
  } else {
    _BuildLineItems(NoFunc, NoFunc.Ranges, {});
  }
  return NoFunc;
}

void CCodeProfileDataModel::_BuildLineItems(CCodeProfileItem& Parent, const QAddrRanges& Code,
                                            const QAddrRanges& Data) {
  // Each range's lines with their runs in one walk of it.
  QAddrRanges Rows;
  std::map<LINE_KEY, CCodeProfileItem> Lines;
  for (const CAddrRange& R : Code) {
    for (ELF_LINE_RUNS& Row : ELF_GetRangeLineRuns(R)) {
      Rows.append(Row.Block);
      CCodeProfileItem Line = _BuildLineItem(Row);
      if (!Line.IsReal()) continue;
      Lines[{Line.SrcLoc.Line, Line.SrcLoc.Column, Line.SrcLoc.FileNo}] = std::move(Line);
    }
  }
  const QAddrRanges Rest =
      Rows.isEmpty() ? Code : Util::SubtractRanges(Util::SubtractRanges(Code, Data), Rows);
  if (!Rest.isEmpty()) {
    CCodeProfileItem NoLine = _BuildNoLineItem(Rest);
    if (NoLine.IsReal()) Lines[{0, 0, 0}] = std::move(NoLine);
  }
  Parent.Children.reserve(Parent.Children.size() + Lines.size());
  for (auto& Entry : Lines)
    Parent.Children.push_back(std::move(Entry.second));
}

CCodeProfileItem CCodeProfileDataModel::_BuildLineItem(ELF_LINE_RUNS& Row) {
  if (!_IsUsableRange(Row.Block.Start, Row.Block.Size)) return CCodeProfileItem();
  CCodeProfileItem Line;
  Line.Type = CPI_SRC_LINE;
  Line.SrcLoc = Row.Loc;
  Line.Ranges = std::move(Row.Runs);
  if (Line.SrcLoc.Line == 0) Line.Text = QStringLiteral("[NoLine]");
  _BuildInstItems(Line, Line.Ranges, Line.SrcLoc);
  return Line;
}

CCodeProfileItem CCodeProfileDataModel::_BuildNoLineItem(const QAddrRanges& Code) {
  if (Code.isEmpty()) return CCodeProfileItem();
  CCodeProfileItem NoLine = CCodeProfileItem::MakePlaceholder(CPI_NO_LINE);
  NoLine.Ranges = Code;
  NoLine.SrcLoc = CSrcLoc(0xFFFFFFFF, 0);
  _BuildInstItems(NoLine, Code, NoLine.SrcLoc);
  return NoLine;
}

// The instruction items of ranges, each from one instruction start to the next (or its
// range's end), in the order of the ranges and in each ordered by the low 32 bits of their
// addresses; the starts are found first, so that the children are allocated once.
void CCodeProfileDataModel::_BuildInstItems(CCodeProfileItem& Parent, const QAddrRanges& Ranges,
                                            const CSrcLoc& Loc) {
  if (!Core::IsInitialized()) return;
  std::vector<CAddrRange> Insts;
  for (const CAddrRange& r : Ranges)
    _FindInsts(r, Insts);
  Parent.Children.reserve(Parent.Children.size() + Insts.size());
  for (const CAddrRange& i : Insts) {
    CCodeProfileItem& Inst = Parent.Children.emplace_back();
    Inst.Type = CPI_INST;
    Inst.Addr = i.Start;
    Inst.Size = i.Size;
    Inst.SrcLoc = Loc;
  }
}

// Appends the instructions of one range to Insts.
void CCodeProfileDataModel::_FindInsts(const CAddrRange& Range, std::vector<CAddrRange>& Insts) {
  const U64 Step = std::max<U32>(1, Core::InstAlignment.load());
  const U64 a = Range.Start == ~0ull ? ~0ull : Range.Start / Step * Step;
  if (a == ~0ull || !Core::IsInstAnalyzed(a)) return;
  const U64 End = Range.End();
  if (End - a > PROF_MAX_SIZE) return;
  // Starts only grow, so the instructions are found in the order of their low 32 bits unless
  // the range crosses a multiple of 2^32; only then are they sorted.
  const size_t First = Insts.size();
  U64 b = a;
  for (U64 d = a; d <= End; d += Step) {
    const bool Skip = d != End && (Core::IsDataAddr(d) || !Core::IsInstAnalyzed(d));
    if (!Skip && b < d) {
      const U64 n = d - b;
      if (_IsUsableRange(b, n)) Insts.push_back({b, n});
      b = d;
    }
    if (d > End - Step) break; // the next step would pass the end or wrap
  }
  const auto Low = [](const CAddrRange& x, const CAddrRange& y) {
    return (U32)x.Start < (U32)y.Start;
  };
  const auto Begin = Insts.begin() + (std::ptrdiff_t)First;
  if (!std::is_sorted(Begin, Insts.end(), Low)) std::stable_sort(Begin, Insts.end(), Low);
}

bool CCodeProfileDataModel::Populate(const QModelIndex& Index, bool Relink) {
  CCodeProfileItem* pItem = GetItem(Index);
  if (!pItem->IsReal() || pItem == &Root) return false;
  const CCodeProfileItem& Item = *pItem;
  bool Needed = false;
  switch (Item.Type) {
  case CPI_FUNC:
  case CPI_NO_FUNCTION:
    Needed = !Item.Children.empty() && !Item.Children.front().IsReal();
    break;
  case CPI_SRC_FILE:
  case CPI_NO_SOURCE:
    Needed = Item.Children.empty() || !Item.Children.front().HasRealChildren();
    break;
  default:
    break;
  }
  if (!Needed) return false;
  CCodeProfileItem Copy = Item;
  _RebuildSubtree(Copy);
  UpdateCounts(Copy, CP_STATS_FILTERED);
  UpdateCounts(Copy, CP_STATS_UNFILTERED);
  const QModelIndex Parent = IndexOf(pItem);
  if (!pItem->Children.empty()) {
    beginRemoveRows(Parent, 0, (int)pItem->Children.size() - 1);
    pItem->Children.clear();
    endRemoveRows();
  }
  const bool Insert = !Copy.Children.empty();
  if (Insert) beginInsertRows(Parent, 0, (int)Copy.Children.size() - 1);
  CCodeProfileItem* pParent = pItem->Parent;
  const I32 Row = pItem->Row;
  *pItem = std::move(Copy);
  pItem->Parent = pParent;
  pItem->Row = Row;
  if (Relink) {
    Root.UpdateChildLinks();
    RebuildItemIndex();
  }
  if (Insert) endInsertRows();
  // While filters are applied the statistics follow once, when they end.
  if (_FilterDepth)
    _StatsPending = true;
  else
    UpdateStatistics(Root);
  return true;
}

// The tree is re-linked and indexed once, and its statistics follow once, after the walk: each
// population would otherwise go over the whole tree again.
void CCodeProfileDataModel::PopulateAll(const QModelIndex& Index) {
  _FilterDepth++;
  const bool Any = _PopulateAll(Index);
  _FilterDepth--;
  if (Any) {
    Root.UpdateChildLinks();
    RebuildItemIndex();
  }
  if (_FilterDepth == 0 && _StatsPending) {
    _StatsPending = false;
    UpdateStatistics(Root);
  }
}

// Lines and instructions are never populated and hold nothing that is, so the walk does not
// go through them (they are nearly all the items of a populated tree).
bool CCodeProfileDataModel::_PopulateAll(const QModelIndex& Index) {
  bool Any = Index.isValid() && Populate(Index, false);
  for (int r = 0;; r++) {
    const QModelIndex Child = index(r, 0, Index);
    if (!Child.isValid()) break;
    switch (GetItem(Child)->Type) {
    case CPI_SRC_LINE:
    case CPI_NO_LINE:
    case CPI_INST:
      break;
    default:
      Any |= _PopulateAll(Child);
      break;
    }
  }
  return Any;
}

// Rebuilds eagerly: functions and "[NoFunction]" items anew, other kinds through their children.
void CCodeProfileDataModel::_RebuildSubtree(CCodeProfileItem& Item) {
  if (Item.Type == CPI_FUNC) {
    CCodeProfileItem Func = _BuildFuncItem(Item.hSym);
    if (Func.IsReal()) Item.Children = std::move(Func.Children);
  } else if (Item.Type == CPI_NO_FUNCTION) {
    // Under the root (flat mode) the item stands for file number -1, as it was built.
    const I32 FileNo = !Item.Parent                    ? Item.FileNo
                       : Item.Parent->Type == CPI_ROOT ? -1
                                                       : Item.Parent->FileNo;
    CCodeProfileItem NoFunc = _BuildNoFunctionItem(FileNo);
    if (NoFunc.IsReal()) Item.Children = std::move(NoFunc.Children);
  } else {
    for (CCodeProfileItem& Child : Item.Children)
      _RebuildSubtree(Child);
  }
  Item.UpdateChildLinks();
}

// Only the profile model's index is read (the profile-wide lookups go through it), so other
// models, such as an export's whole tree, keep none.
void CCodeProfileDataModel::RebuildItemIndex() {
  // The index keeps its table: a rebuild of a tree about as large rehashes nothing.
  const qsizetype Size = ItemIndex.size();
  ItemIndex.clear();
  if (this != GetProfileModel()) return;
  ItemIndex.reserve(Size);
  _IndexItems(Root);
}

void CCodeProfileDataModel::_IndexItems(CCodeProfileItem& Item) {
  ItemIndex.insert(Item.GetKey(), &Item);
  for (CCodeProfileItem& Child : Item.Children)
    _IndexItems(Child);
}

CCodeProfileItem* CCodeProfileDataModel::FindItemByKey(U32 Key) {
  CCodeProfileDataModel* pModel = GetProfileModel();
  if (!pModel) return &DefaultItem();
  return pModel->ItemIndex.value(Key, &DefaultItem());
}
