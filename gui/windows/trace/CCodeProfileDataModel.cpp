// CCodeProfileDataModel: construction, the profile model, the Qt overrides and the item data
// of the six columns.
#include "gui/windows/trace/CCodeProfileDataModel.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QTreeView>
#include <chrono>

#include "core/msg.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "device/corequery.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/icons.h"
#include "gui/framework/viewdata.h"
#include "gui/framework/viewstreams.h"
#include "symbols/prof.h"
#include "symbols/symdb.h"

namespace {

// Presents a tree of code profile items to Qt views and formats, ranks, sums and draws their
// statistics per column. Each index carries a pointer to its item, and the items live inside their
// parent's child container, so indexes hold only while the tree stands unchanged. A request to
// data() first meets the roles that non-real items answer too, then the per-column helpers, and
// falls back to the base class. The first model also installs the profiler's exclusion callback.
// The clock and the notify throttle are shared by all models.
CCodeProfileDataModel* g_pProfileModel = nullptr;       // the first model constructed
CCodeProfileDataModel::CLOCK_FUNC* g_pfClock = nullptr; // null: the wall clock
I64 g_LastTopLevelNotifyMs = 0;                         // program-wide throttle
const I64 TOP_LEVEL_NOTIFY_MS = 200;                    // NotifyTopLevelChanged throttle

I64 _NowMs() {
  if (g_pfClock) return g_pfClock();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Column headers.
const char* const _asHeaders[] = {"Function",  "Source Coverage", "Inst. Coverage",
                                  "Run Count", "Fetch Count",     "Load"};

// Sort modes of the header role: compare sort keys (68, 20) or texts (1).
int _ColumnSortMode(int Column) {
  switch (Column) {
  case 1:
  case 2:
  case 5:
    return 68;
  case 3:
  case 4:
    return 20;
  default:
    return 1;
  }
}

// Secondary sort keys that place the placeholders.
QVariant _PlaceholderKey(const CCodeProfileItem& Item) {
  // The negative keys lie below any line count, so in column 1 the order is unaccounted, no
  // source, no line, then real counts from 0 up. An invalid result tells _SortKey2 that the item
  // is no placeholder.
  switch (Item.Type) {
  case CPI_UNACCOUNTED:
    return -4.0;
  case CPI_NO_SOURCE:
    return -3.0;
  case CPI_NO_LINE:
    return -2.0;
  default:
    return QVariant();
  }
}

// "p% (n/total)" with the percentage padded to a fixed width.
QString _CoverageText(float Percent, U64 Covered, U32 Total) {
  return StrConv::PercentToStr(Percent, 1) + QStringLiteral(" (") +
         StrConv::U64ToStr(Covered, true) + QStringLiteral("/") + StrConv::U32ToStr(Total, true) +
         QStringLiteral(")");
}

bool _HasNoAddr(const CCodeProfileItem& Item) {
  // Address 0 alone is not enough: a function that really starts at 0 has a size and keeps its
  // address.
  return Item.Addr == ~0ull || (Item.Addr == 0 && Item.Size == 0);
}

U32 _BarFraction(float Value, float Divisor) {
  const float f = Divisor > 0 ? Value / Divisor : 0.0f;
  // The negated test also catches NaN, whose conversion to an integer would be undefined. Values
  // above the divisor are cut to a full bar: 25 of 50 gives 5000, 60 of 50 gives 10000.
  if (!(f > 0)) return 0;
  return (U32)((f > 1 ? 1.0f : f) * 10000.0f);
}

} // namespace

CCodeProfileDataModel::CCodeProfileDataModel(QAbstractItemView* pView) : CTableModel(pView) {
  setObjectName(QStringLiteral("CodeProfileDataModel"));
  // Only one model at a time holds the program-wide role. A model built while another holds it
  // leaves the callback alone, and it does not take over when the holder goes; the next model
  // constructed does.
  if (!g_pProfileModel) {
    g_pProfileModel = this;
    CViewStreams::GetInstance(); // the execution profile's owner
    PROF_SetExcludeFunc(IsAddrExcludedFromCoverage);
  }
}

CCodeProfileDataModel::~CCodeProfileDataModel() {
  // Without this test, closing a second model would take the callback away from the one that
  // installed it.
  if (g_pProfileModel == this) {
    PROF_SetExcludeFunc(nullptr);
    g_pProfileModel = nullptr;
  }
}

CCodeProfileDataModel* CCodeProfileDataModel::GetProfileModel() {
  return g_pProfileModel;
}

// Stands in for an invalid index so that GetItem never returns null. All models share this one
// object, and the reference is writable, so a change made through it shows up in each of them.
CCodeProfileItem& CCodeProfileDataModel::DefaultItem() {
  static CCodeProfileItem s_Default;
  return s_Default;
}

void CCodeProfileDataModel::SetClock(CLOCK_FUNC* pfClock) {
  g_pfClock = pfClock;
  // A time taken from the previous clock could lie far ahead of the new one and block
  // notifications; 0 lets the next one through at once.
  g_LastTopLevelNotifyMs = 0;
}

// ---- Qt ----

CCodeProfileItem* CCodeProfileDataModel::GetItem(const QModelIndex& Index) const {
  if (!Index.isValid() || !Index.internalPointer()) return &DefaultItem();
  return static_cast<CCodeProfileItem*>(Index.internalPointer());
}

QModelIndex CCodeProfileDataModel::IndexOf(const CCodeProfileItem* pItem, int Column) const {
  // The root and the default item have no row in a view, so both map to the invalid index, which
  // Qt reads as the top level. For other items Row must match the position in the parent's
  // Children, or the index names the wrong row.
  if (!pItem || pItem == &Root || pItem == &DefaultItem()) return QModelIndex();
  return createIndex(pItem->Row, Column, const_cast<CCodeProfileItem*>(pItem));
}

QModelIndex CCodeProfileDataModel::index(int Row, int Column, const QModelIndex& Parent) const {
  if (Row < 0 || Column < 0 || Column >= 6) return QModelIndex();
  // By Qt convention only column 0 has children; rowCount applies the same rule, and the two must
  // agree.
  if (Parent.isValid() && Parent.column() != 0) return QModelIndex();
  const CCodeProfileItem* pParent = Parent.isValid() ? GetItem(Parent) : &Root;
  if (Parent.isValid() && !pParent->IsReal()) return QModelIndex();
  if ((size_t)Row >= pParent->Children.size()) return QModelIndex();
  // The index keeps the address of the element inside Children. Adding or removing items can move
  // elements, so such changes belong inside a model reset, as in Clear.
  return createIndex(Row, Column, const_cast<CCodeProfileItem*>(&pParent->Children[Row]));
}

QModelIndex CCodeProfileDataModel::parent(const QModelIndex& Index) const {
  const CCodeProfileItem* pItem = GetItem(Index);
  // An item directly below Root reports no parent, since Root itself is never shown. GetItem runs
  // before the validity test, which works because it yields the default item for an invalid index.
  if (!Index.isValid() || !pItem->Parent || pItem->Parent == &Root) return QModelIndex();
  return createIndex(pItem->Parent->Row, 0, pItem->Parent);
}

int CCodeProfileDataModel::rowCount(const QModelIndex& Parent) const {
  if (!Parent.isValid()) return (int)Root.Children.size();
  if (Parent.column() != 0) return 0;
  const CCodeProfileItem* pItem = GetItem(Parent);
  return pItem->IsReal() ? (int)pItem->Children.size() : 0;
}

Qt::ItemFlags CCodeProfileDataModel::flags(const QModelIndex& Index) const {
  Qt::ItemFlags f = CTableModel::flags(Index);
  // The check boxes of columns 2 and 5 show the coverage and load filters, whose state data()
  // returns for Qt::CheckStateRole.
  if ((Index.column() == 2 || Index.column() == 5) && GetItem(Index)->IsReal())
    f |= Qt::ItemIsUserCheckable;
  return f;
}

bool CCodeProfileDataModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  // Neither the value nor the role is looked at here: a write to a checkable cell flips its
  // filter, whatever state was passed in.
  if (flags(Index) & Qt::ItemIsUserCheckable) {
    ToggleItemFilter(Index);
    return true;
  }
  return CTableModel::setData(Index, Value, Role);
}

QVariant CCodeProfileDataModel::headerData(int Section, Qt::Orientation Orientation,
                                           int Role) const {
  if (Orientation == Qt::Horizontal && Section >= 0 && Section < 6) {
    if (Role == Qt::DisplayRole) return QString::fromLatin1(_asHeaders[Section]);
    if (Role == ROLE_COLUMN_FLAGS) return _ColumnSortMode(Section);
  }
  return CTableModel::headerData(Section, Orientation, Role);
}

// ---- Model operations ----

void CCodeProfileDataModel::_ClearTree() {
  // Call this only between BeginResetModel and EndResetModel, because views may still hold indexes
  // into the old items. Maxima of 0 make _BarData fall back to a scale of 100.
  ItemIndex.clear();
  Root = CCodeProfileItem();
  MaxLoad = MaxInstCoverage = MaxSrcCoverage = 0;
}

void CCodeProfileDataModel::Clear() {
  BeginResetModel();
  _ClearTree();
  CTableModel::InvalidateCache(0);
  EndResetModel();
}

void CCodeProfileDataModel::InvalidateCache() {
  Root.ClearTexts();
  CTableModel::InvalidateCache(ROLE_REFRESH_RATE + 1);
}

void CCodeProfileDataModel::SetOption(U32 Flag, bool On) {
  Options = On ? (Options | Flag) : (Options & ~Flag);
  // Grouping changes the shape of the tree and needs a rebuild, which is skipped while the view is
  // hidden or absent; the option is stored regardless. Parent-relative load changes only numbers,
  // so the statistics are recomputed in place. Other options affect just what data() answers, and
  // a change signal is enough.
  if (Flag == CPM_GROUP_BY_FILES) {
    if (GetView() && GetView()->isVisible()) Rebuild(true, false);
  } else if (Flag == CPM_PARENT_RELATIVE_LOAD) {
    UpdateStatistics(Root);
  } else {
    NotifyDataChanged(QModelIndex(), QModelIndex());
  }
}

void CCodeProfileDataModel::NotifyTopLevelChanged() {
  const I64 Now = _NowMs();
  // A stored time of 0 means nothing was sent yet and lets the call pass. After a notification at
  // 1000 ms, a call at 1150 is dropped, not postponed, and one at 1200 goes out. The time is noted
  // even if the tree turns out to be empty.
  if (g_LastTopLevelNotifyMs && Now - g_LastTopLevelNotifyMs < TOP_LEVEL_NOTIFY_MS) return;
  g_LastTopLevelNotifyMs = Now;
  const int Rows = rowCount();
  if (!Rows) return;
  emit dataChanged(index(0, 0), index(Rows - 1, columnCount() - 1));
}

bool CCodeProfileDataModel::IsProfileTreeEmpty() const {
  // Top-level items alone do not count: a tree of three files without children is still empty.
  for (const CCodeProfileItem& Top : Root.Children) {
    if (!Top.Children.empty()) return false;
  }
  return true;
}

bool CCodeProfileDataModel::IsCodeUninitialized(const CCodeProfileItem& Item) const {
  if (!Item.IsReal() || Item.Type == CPI_INLINED_FUNC || Item.Type == CPI_UNACCOUNTED) return false;
  // The unfiltered count is used so that a coverage filter, which can empty the filtered block,
  // does not make loaded code look unread.
  if (Item.Stats[CP_STATS_UNFILTERED].NumInsts != 0) return false;
  // The core is asked only once startup is complete; before that, an item without instructions
  // counts as uninitialized.
  return SYSVAR_GetInt(VAR_STARTUP_COMPLETE) == 0 || !Core::HasInstInfo(Item.Addr);
}

// ---- Item data ----

const CODE_PROFILE_STATS& CCodeProfileDataModel::_SortBlock(const CCodeProfileItem& Item) const {
  // _SortKey, _SortKey2 and _SumData all read through here, so order and totals rest on the same
  // block. The displayed texts do not follow this option.
  return Item.Stats[HasOption(CPM_SORT_RESPECTS_FILTERS) ? CP_STATS_FILTERED : CP_STATS_UNFILTERED];
}

QVariant CCodeProfileDataModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid()) return CTableModel::data(Index, Role);
  const CCodeProfileItem& Item = *GetItem(Index);
  const int Column = Index.column();
  const bool Real = Item.IsReal();
  // Non-real items reach this first switch, so the cases that read statistics test Real
  // themselves. The second switch runs for real items only and may rely on that.
  switch (Role) {
  case Qt::TextAlignmentRole:
    return (Column == 3 || Column == 4) ? 130 : 129;
  case ROLE_RESIZE_ON_EXPAND:
  case ROLE_RESIZE_ON_COLLAPSE:
    return false;
  case ROLE_SUM_VALUE:
    // Each row counts as 1, so the sum over column 0 is the number of rows.
    if (Column == 0) return 1;
    return Real ? _SumData(Item, Column) : QVariant();
  case ROLE_TOTAL_ICON:
    return Column == 2 ? QVariant(1) : QVariant();
  case ROLE_TOTAL_AVERAGE:
    return (Column == 1 || Column == 2) ? QVariant(true) : QVariant();
  case ROLE_TOOL_TIP_TITLE:
    return 0;
  case ROLE_RAW_VALUE:
    return Real ? _SortKey(Item, Column) : QVariant(0);
  case ROLE_SORT_GROUP:
    return Real ? _SortableData(Item, Column) : 0;
  case Qt::FontRole:
    // An instruction row borrows the font of its column 5 cell to look uniform. The nested call
    // has column 5 and goes straight to the base class, so it does not recurse further.
    if (Item.Type == CPI_INST && Column != 5)
      return CTableModel::data(index(Index.row(), 5, Index.parent()), Role);
    return CTableModel::data(Index, Role);
  default:
    break;
  }
  // A default item with a text of its own (the filter dialog's "No filters set") shows it.
  if (!Real && Role == Qt::DisplayRole && Column == 0 && Item.Type == CPI_NONE &&
      !Item.Text.isEmpty())
    return Item.Text;
  if (!Real) return CTableModel::data(Index, Role);
  switch (Role) {
  case Qt::DisplayRole:
    return _DisplayData(Item, Column);
  case Qt::DecorationRole:
    return _IconData(Index, Item);
  case Qt::ToolTipRole:
    // Uses the same condition as the column 2 icon in _IconData, so the text appears exactly where
    // the icon does.
    if (Column == 2 && IsCodeUninitialized(Item)) {
      char acText[512];
      return QString::fromUtf8(MSG_Format(MSG_RAM_CODE_NOT_READY, acText, sizeof(acText)));
    }
    break;
  case Qt::ForegroundRole:
    if (Column == 0 && Item.Type == CPI_INST) return AdjustColor(GetTextColor(false), 80);
    if (Column == 0 && Item.Type == CPI_SRC_LINE) return QColor(0, 0, 1, 255);
    break;
  case Qt::CheckStateRole:
    if (Column == 2) return GetFilterState(Item, CoverageFilters);
    if (Column == 5) return GetFilterState(Item, LoadFilters);
    break;
  case ROLE_SORT_KEY2: {
    const QVariant v = _SortKey2(Item, Column);
    if (v.isValid()) return v;
    break;
  }
  case ROLE_PROFILE_BAR:
    return QVariant::fromValue<qulonglong>(Item.Addr);
  case ROLE_SYNTAX_MODE:
    if (Column == 0 && Item.Type == CPI_SRC_LINE && SYSVAR_GetInt(PREF_CP_HIGHLIGHT_SRC)) return 2;
    break;
  case ROLE_PROFILE_DELEGATE: {
    const QVariant v = _BarData(Index, Item);
    if (v.isValid()) return v;
    break;
  }
  default:
    break;
  }
  return CTableModel::data(Index, Role);
}

QVariant CCodeProfileDataModel::_DisplayData(const CCodeProfileItem& Item, int Column) const {
  // Coverage and load come from the filtered block, run and fetch counts from the unfiltered one,
  // so setting a filter leaves the counts as they are.
  const CODE_PROFILE_STATS& f = Item.Stats[CP_STATS_FILTERED];
  const CODE_PROFILE_STATS& u = Item.Stats[CP_STATS_UNFILTERED];
  switch (Column) {
  case 0:
    return Item.GetText();
  case 1:
    // Exclusion is tested before the line count, so an excluded item shows a blank cell and not
    // N/A.
    if (IsExcluded(Item, CP_FILTER_COVERAGE)) return QString();
    if (!f.NumLines) return QStringLiteral("  N/A");
    return _CoverageText(f.SrcCoverage, f.NumLinesCovered, f.NumLines);
  case 2:
    if (IsExcluded(Item, CP_FILTER_COVERAGE)) return QString();
    if (!f.NumInsts) return QStringLiteral("N/A");
    return _CoverageText(f.InstCoverage, f.NumInstsCovered, f.NumInsts);
  case 3:
    if (_HasNoAddr(Item) && Item.Ranges.isEmpty() && Item.Type != CPI_NO_SOURCE)
      return QStringLiteral("N/A");
    return StrConv::U64ToStr(u.RunCnt, true);
  case 4:
    return StrConv::U64ToStr(u.FetchCnt, true);
  case 5:
    if (IsExcluded(Item, CP_FILTER_LOAD)) return QString();
    return StrConv::PercentToStr(f.Load, 2);
  default:
    return QVariant();
  }
}

QVariant CCodeProfileDataModel::_IconData(const QModelIndex& Index,
                                          const CCodeProfileItem& Item) const {
  if (Index.column() == 2) {
    return IsCodeUninitialized(Item) ? QVariant(GetIcon(QStringLiteral("exclamation-small.png")))
                                     : QVariant();
  }
  if (Index.column() != 0) return QVariant();
  // A breakpoint icon takes precedence over the type icon; without one the code falls through to
  // the choice by type.
  if (SYSVAR_GetInt(PREF_CP_SHOW_BP)) {
    QVariant Icon;
    if (Item.Type == CPI_FUNC || Item.Type == CPI_INLINED_FUNC || Item.Type == CPI_SRC_LINE)
      Icon = CViewData::GetBPIcon(Item.GetAddr(), true);
    else if (Item.Type == CPI_INST)
      Icon = CViewData::GetBPIcon(Item.Addr, false);
    if (Icon.isValid()) return Icon;
  }
  QString Name;
  switch (Item.Type) {
  case CPI_FUNC:
  case CPI_INLINED_FUNC: {
    const QColor Back = CTableModel::data(Index, Qt::BackgroundRole).value<QColor>();
    // A row without a background of its own is judged by the base color. A lightness of 99 or less
    // counts as dark and gets the bright icon.
    const int Lightness = Back.isValid() ? Back.lightness() : GetBaseColor().lightness();
    Name = Lightness > 99 ? "function-single.png" : "function-single-bright.png";
    break;
  }
  case CPI_SRC_FILE:
    Name = ELF_GetSrcFileAddrRange(Item.SrcLoc.FileNo).Size ? "document-binary.png"
                                                            : "document-empty.png";
    break;
  case CPI_SRC_LINE:
    Name = Item.SrcLoc.Line ? "document-attribute-c.png" : "document-empty.png";
    break;
  case CPI_INST:
    // Instructions below a real parent get an empty icon; only those at the top level show the
    // block symbol.
    if (Item.Parent && Item.Parent->IsReal()) return QIcon();
    Name = "document-block.png";
    break;
  case CPI_NO_SOURCE:
  case CPI_NO_LINE:
    Name = "document-empty.png";
    break;
  default:
    return QVariant();
  }
  return GetIcon(Name);
}

QVariant CCodeProfileDataModel::_SortKey(const CCodeProfileItem& Item, int Column) const {
  const CODE_PROFILE_STATS& b = _SortBlock(Item);
  const auto* pTree = qobject_cast<const QTreeView*>(GetView());
  const bool Descending = pTree && pTree->header()->sortIndicatorOrder() == Qt::DescendingOrder;
  switch (Column) {
  case 0:
    if (Item.Type == CPI_SRC_LINE)
      return Descending ? 0x7FFFFFFF - (int)Item.SrcLoc.Line : (int)Item.SrcLoc.Line;
    if (Item.Type == CPI_INST)
      return QVariant::fromValue<qulonglong>(Descending ? ~Item.Addr : Item.Addr);
    return QVariant();
  case 1:
    return (double)b.SrcCoverage;
  case 2:
    return (double)b.InstCoverage;
  case 3:
    return (double)b.RunCnt;
  case 4:
    return (double)b.FetchCnt;
  case 5:
    return (double)b.Load;
  default:
    return QVariant();
  }
}

QVariant CCodeProfileDataModel::_SortKey2(const CCodeProfileItem& Item, int Column) const {
  const CODE_PROFILE_STATS& b = _SortBlock(Item);
  // Equal coverage is ranked by instruction count, and placeholders get no special key in this
  // column. Column 1 does the same with lines but puts the placeholder keys first.
  if (Column == 2) return (double)b.NumInsts;
  const QVariant Placeholder = _PlaceholderKey(Item);
  if (Column == 1) return Placeholder.isValid() ? Placeholder : QVariant((double)b.NumLines);
  return Placeholder;
}

int CCodeProfileDataModel::_SortableData(const CCodeProfileItem& Item, int Column) const {
  if (Column == 0 && (Item.Type == CPI_UNACCOUNTED || Item.Type == CPI_NO_SOURCE)) return 0;
  // With filters respected, an excluded item joins group 0 in the columns its filter governs.
  // Source lines and instructions stay in group 1 even when excluded.
  if (HasOption(CPM_SORT_RESPECTS_FILTERS) && Item.Type != CPI_SRC_LINE && Item.Type != CPI_INST) {
    if (Column == 5 && IsExcluded(Item, CP_FILTER_LOAD)) return 0;
    if ((Column == 1 || Column == 2) && IsExcluded(Item, CP_FILTER_COVERAGE)) return 0;
  }
  return 1;
}

QVariant CCodeProfileDataModel::_SumData(const CCodeProfileItem& Item, int Column) const {
  const CODE_PROFILE_STATS& b = _SortBlock(Item);
  switch (Column) {
  case 1:
    // Zero coverage yields no value, unlike the counts and the load, which return 0. Columns 1 and
    // 2 are totalled as averages, so such a row contributes no number to them.
    return b.SrcCoverage != 0 ? QVariant((double)b.SrcCoverage) : QVariant();
  case 2:
    return b.InstCoverage != 0 ? QVariant((double)b.InstCoverage) : QVariant();
  case 3:
    return (double)b.RunCnt;
  case 4:
    return (double)b.FetchCnt;
  case 5:
    return (double)b.Load;
  default:
    return QVariant();
  }
}

// Two fractions of 10,000: the main bar in the upper, the partial bar in the lower 32 bits.
QVariant CCodeProfileDataModel::_BarData(const QModelIndex& Index,
                                         const CCodeProfileItem& Item) const {
  const int Column = Index.column();
  if (Column != 1 && Column != 2 && Column != 5) return QVariant();
  if (GetView() && GetView()->currentIndex().isValid()) {
    // The view may sit on a proxy, so its current index is mapped back before the comparison.
    // Comparing item pointers instead of indexes matches every column, which leaves the whole
    // current row without bars.
    const QModelIndex Current = MapToSource(GetView()->currentIndex());
    if (Current.isValid() && Current.internalPointer() == Index.internalPointer())
      return QVariant();
  }
  const CODE_PROFILE_STATS& f = Item.Stats[CP_STATS_FILTERED];
  U32 Main = 0, Part = 0;
  if (Column == 5) {
    // Bars are scaled to the largest load: with a maximum of 40, a load of 10 gives 2500, a
    // quarter of the width. Without a maximum the load is taken as a plain percentage.
    if (!IsExcluded(Item, CP_FILTER_LOAD)) Main = _BarFraction(f.Load, MaxLoad > 0 ? MaxLoad : 100);
  } else if (!IsExcluded(Item, CP_FILTER_COVERAGE)) {
    const float Max = Column == 1 ? MaxSrcCoverage : MaxInstCoverage;
    const float Div = Max > 0 ? Max : 100;
    Main = _BarFraction(Column == 1 ? f.SrcCoverage : f.InstCoverage, Div);
    // Both bars use the same divisor, which keeps their lengths comparable within the cell.
    Part = _BarFraction(Column == 1 ? f.SrcPartial : f.InstPartial, Div);
  }
  // Main must be widened before the shift, since shifting a 32-bit value by 32 is undefined. Part
  // is at most 10000 and cannot reach into the upper half.
  return QVariant::fromValue<qulonglong>(((U64)Main << 32) | Part);
}
