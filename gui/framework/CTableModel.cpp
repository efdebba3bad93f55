// The table model base: shared roles, per-item state by item id, item ids from paths.
#include "gui/framework/CTableModel.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QSize>
#include <algorithm>

#include "gui/framework/CSortFilter.h"
#include "gui/framework/CToolTip.h"
#include "gui/framework/CWindow.h"
#include "gui/widgets/CTreeView.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/icons.h"

namespace {

const int _DEFAULT_COLUMN_WIDTH = 27; // size-hint width of a column without a configured width
const int _MAX_HASH_LEVELS = 100;     // path levels that an item id covers
const int _ALIGN_RIGHT_VCENTER = Qt::AlignRight | Qt::AlignVCenter; // 130

// Whether a column shows values (or, lacking the text bit, is no name column).
bool _IsValueColumn(int Flags) {
  // A column without any flags counts as a value column, and COL_VALUE wins over COL_TEXT: flags 0
  // and 3 give true, flag 1 alone gives false.
  return (Flags & COL_VALUE) || !(Flags & COL_TEXT);
}

U32 _Hash(const QVariant& Text) {
  return (U32)Util::HashStr(Text.toString());
}

// An absent entry comes back as an invalid QVariant rather than 0, so callers can tell "never
// stored" from a stored zero. The int cast makes a U8 entry read as a number.
template <typename T> QVariant _Stored(const QHash<U64, T>& Table, U64 Id) {
  auto It = Table.constFind(Id);
  if (It == Table.constEnd()) return QVariant();
  return QVariant((int)It.value());
}

} // namespace

CTableModel::CTableModel(QAbstractItemView* pView) {
  SetView(pView);
  // The taller of the two item fonts decides, so name and value cells fit the same row: line
  // heights of 14 and 16 give 19.
  RowHeight = qMax(GetAppFontLineHeight(FONT_ITEM_NAME), GetAppFontLineHeight(FONT_ITEM_VALUE)) + 3;
  // Every structural change invalidates what row numbers and internal ids derived. Rows that
  // come or go below an item leave the top level's rows, and so the index of duplicate keys,
  // as they were: expanding a tree item keeps it.
  auto Drop = [this]() { _InvalidateStructure(); };
  auto DropRows = [this](const QModelIndex& Parent) { _InvalidateRows(Parent); };
  // A move changes the rows of two parents, and either one may be the top level, so both are
  // checked.
  auto DropMoved = [this](const QModelIndex& From, int, int, const QModelIndex& To) {
    _InvalidateRows(From);
    _InvalidateRows(To);
  };
  // The caches are dropped before and again after each change, because a slot that asks for an
  // item id in between fills them anew from a half-changed structure.
  connect(this, &QAbstractItemModel::rowsAboutToBeInserted, this, DropRows);
  connect(this, &QAbstractItemModel::rowsInserted, this, DropRows);
  connect(this, &QAbstractItemModel::rowsAboutToBeRemoved, this, DropRows);
  connect(this, &QAbstractItemModel::rowsRemoved, this, DropRows);
  connect(this, &QAbstractItemModel::rowsAboutToBeMoved, this, DropMoved);
  connect(this, &QAbstractItemModel::rowsMoved, this, DropMoved);
  connect(this, &QAbstractItemModel::columnsInserted, this, Drop);
  connect(this, &QAbstractItemModel::columnsRemoved, this, Drop);
  connect(this, &QAbstractItemModel::columnsMoved, this, Drop);
  connect(this, &QAbstractItemModel::layoutAboutToBeChanged, this, Drop);
  connect(this, &QAbstractItemModel::layoutChanged, this, Drop);
  connect(this, &QAbstractItemModel::modelAboutToBeReset, this, Drop);
  connect(this, &QAbstractItemModel::modelReset, this, Drop);
}

CTableModel::~CTableModel() = default;

// For a view that is not a CTreeView the cast leaves _pTreeView null; the colour roles then return
// nothing and the header height comes from the font.
void CTableModel::SetView(QAbstractItemView* pView) {
  _pView = pView;
  _pTreeView = qobject_cast<CTreeView*>(pView);
}

// Only derived data goes. The per-item tables stay, because an item whose path is unchanged gets
// the same id again and finds its state.
void CTableModel::_InvalidateStructure() {
  _IdCache.clear();
  _DuplicateKeyIndex.clear();
}

void CTableModel::_InvalidateRows(const QModelIndex& Parent) {
  _IdCache.clear();
  // An invalid parent stands for the top level, the one level whose rows _DuplicateKeyIndex holds.
  if (!Parent.isValid()) _DuplicateKeyIndex.clear();
}

// The flags are asked through the virtual headerData(), where a subclass supplies them; this class
// has no answer of its own, so an undescribed column yields 0.
int CTableModel::_ColumnFlags(int Column) const {
  return headerData(Column, Qt::Horizontal, ROLE_COLUMN_FLAGS).toInt();
}

// ---- data ----

QVariant CTableModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid()) return QVariant();
  U64 Id;
  switch (Role) {
  case Qt::DecorationRole: {
    if (!Index.data(ROLE_DROP_DOWN_LIST).isValid()) return QVariant();
    QVariant Bg = Index.data(Qt::BackgroundRole);
    QColor Color = Bg.canConvert<QColor>() ? Bg.value<QColor>() : QColor();
    // Light backgrounds get the dark icon. Without a usable background colour the default QColor
    // has lightness 0, which selects the white one.
    return GetIcon(Color.lightness() > 100 ? "menu-indicator-small.png"
                                           : "menu-indicator-small-white.png");
  }
  case Qt::EditRole:
  case ROLE_KEY:
    // Index.data() re-enters the virtual data(), so the display text of a subclass also serves as
    // edit text and key unless it answers those roles itself.
    return Index.data(Qt::DisplayRole);
  case Qt::FontRole:
    return GetAppFont(_IsValueColumn(_ColumnFlags(Index.column())) ? FONT_ITEM_VALUE
                                                                   : FONT_ITEM_NAME);
  case Qt::TextAlignmentRole:
    return headerData(Index.column(), Qt::Horizontal, Qt::TextAlignmentRole);
  case Qt::SizeHintRole:
    // A column with a configured width hints only 1 here, leaving the width to the header's size
    // hint, where headerData() reports the configured value.
    return QSize(ColumnWidths.contains(Index.column()) ? 1 : _DEFAULT_COLUMN_WIDTH, RowHeight);
  case Qt::BackgroundRole:
    return GetBackgroundData(Index);
  case Qt::ForegroundRole:
    return GetForegroundData(Index);
  case Qt::ToolTipRole:
    return GetToolTipData(Index);
  case ROLE_ITEM_ID:
    return GetItemId(Index);
  case ROLE_LAST_VALUE: {
    // Last values use the full 64 bits, so they are not read through _Stored(), which would cut
    // them to int.
    auto It = LastValues.constFind(GetItemId(Index));
    return It == LastValues.constEnd() ? QVariant() : QVariant((qulonglong)It.value());
  }
  case ROLE_CHANGE_AGE:
    return _Stored(ChangeAges, GetItemId(Index));
  case ROLE_UPDATE_STATE:
    return _Stored(UpdateStates, GetItemId(Index));
  case ROLE_EXPANDED:
    return _Stored(ExpandedStates, GetItemId(Index));
  case ROLE_DISPLAY_FORMAT: {
    QVariant Value = _Stored(DisplayFormats, GetItemId(Index));
    // The default applies only where no entry exists; a stored 0 counts as the item's own format
    // and is returned as it is.
    if (!Value.isValid() && DefaultDisplayFormat != 0) return DefaultDisplayFormat;
    return Value;
  }
  case ROLE_REFRESH_RATE:
    Id = GetItemId(Index);
    // The item's own rate wins; otherwise the question climbs parent by parent until an entry is
    // found. With 500 stored on a top-level item, a grandchild without entries on its path reports
    // 500. Memory zones below are inherited in the same way.
    if (RefreshRates.contains(Id)) return RefreshRates.value(Id);
    return Index.parent().isValid() ? Index.parent().data(Role) : QVariant();
  case ROLE_MEMORY_ZONE:
    Id = GetItemId(Index);
    if (MemoryZones.contains(Id)) return MemoryZones.value(Id);
    return Index.parent().isValid() ? Index.parent().data(Role) : QVariant();
  case ROLE_CHILD_FILTER_MODE:
    return (_ColumnFlags(Index.column()) & COL_NUMERIC) ? 0 : 1;
  case ROLE_FILTERS_ACTIVE: {
    auto* pProxy = _pView ? qobject_cast<CSortFilter*>(_pView->model()) : nullptr;
    // The source check matters because the view may currently show a proxy over another model,
    // whose filters say nothing about this one.
    return pProxy && pProxy->sourceModel() == this && !pProxy->ColumnFilters.isEmpty();
  }
  case ROLE_RIGHT_DECORATION:
    return Index.data(ROLE_DROP_DOWN_LIST).isValid() ? QVariant(1) : QVariant();
  case ROLE_EDIT_BLOCKED:
    // Both bits must be present. Flags 0x428 (enabled plus 0x408) report 1, while the drop bit
    // 0x08 alone reports 0.
    return ((int)flags(Index) & ITEM_FLAGS_BLOCKED) == ITEM_FLAGS_BLOCKED ? 1 : 0;
  default:
    return QVariant();
  }
}

bool CTableModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  if (!Index.isValid()) return false;
  // The state belongs to the row, not the cell, as GetItemId() gives every column of a row the
  // same id. The stored roles below return false although the value was kept, and they emit no
  // dataChanged; a caller that wants a repaint calls NotifyDataChanged() itself, as
  // SetDataRecursive() does.
  U64 Id = GetItemId(Index);
  switch (Role) {
  case ROLE_LAST_VALUE:
    LastValues[Id] = Value.toULongLong();
    return false;
  case ROLE_CHANGE_AGE:
    // Only the low eight bits are kept: 300 would be stored as 44.
    ChangeAges[Id] = (U8)Value.toUInt();
    return false;
  case ROLE_DISPLAY_FORMAT:
    DisplayFormats[Id] = (U8)Value.toUInt();
    return false;
  case ROLE_UPDATE_STATE:
    UpdateStates[Id] = (U8)Value.toUInt();
    return false;
  case ROLE_EXPANDED:
    ExpandedStates[Id] = (U8)Value.toUInt();
    return false;
  case ROLE_REFRESH_RATE:
    RefreshRates[Id] = Value.toInt();
    return false;
  case ROLE_MEMORY_ZONE:
    MemoryZones[Id] = Value.toString();
    return false;
  default:
    return QAbstractTableModel::setData(Index, Value, Role);
  }
}

QVariant CTableModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  switch (Role) {
  case Qt::FontRole:
    return GetAppFont(FONT_TABLE_HEADER);
  case Qt::TextAlignmentRole:
    // This calls headerData() again with ROLE_COLUMN_FLAGS, a role that does not ask for
    // alignment, so the recursion ends after one step.
    if (_ColumnFlags(Section) & (COL_HEX | COL_DEC)) return _ALIGN_RIGHT_VCENTER;
    break;
  case Qt::SizeHintRole: {
    if (Orientation != Qt::Horizontal) break;
    int Width = ColumnWidths.value(Section, 0);
    int Height = _pTreeView ? _pTreeView->header()->sizeHint().height()
                            : GetAppFontLineHeight(FONT_TABLE_HEADER);
    // A configured width of 0 is treated like a missing one and gives the default.
    return QSize(Width ? Width : _DEFAULT_COLUMN_WIDTH, Height);
  }
  case Qt::InitialSortOrderRole:
    return (int)Qt::AscendingOrder;
  case ROLE_DISPLAY_FORMAT: {
    int Flags = _ColumnFlags(Section);
    // The tests run in order of precedence: flags 0x18, hex and decimal together, give 16.
    if (Flags & COL_HEX) return 16;
    if (Flags & COL_DEC) return 10;
    if (Flags & COL_BINARY) return 2;
    return DefaultDisplayFormat;
  }
  case ROLE_SHOWS_NAMES:
    return _IsValueColumn(_ColumnFlags(Section));
  default:
    break;
  }
  return QAbstractTableModel::headerData(Section, Orientation, Role);
}

// Edit and size-hint values are configuration: they land in EditableColumns, which flags() reads,
// and ColumnWidths, which the size hints read. Both return false and emit no headerDataChanged, so
// an attached header is not told of the new value.
bool CTableModel::setHeaderData(int Section, Qt::Orientation Orientation, const QVariant& Value,
                                int Role) {
  if (Orientation != Qt::Horizontal) return false;
  if (Role == Qt::EditRole) {
    EditableColumns[Section] = Value.toInt() != 0;
    return false;
  }
  if (Role == Qt::SizeHintRole) {
    ColumnWidths[Section] = Value.toInt();
    return false;
  }
  return QAbstractTableModel::setHeaderData(Section, Orientation, Value, Role);
}

Qt::ItemFlags CTableModel::flags(const QModelIndex& Index) const {
  // The root has no flags, as the item-model contract wants.
  if (!Index.isValid()) return Qt::NoItemFlags;
  CWindow* pWin = CWindow::FindWindow(_pView);
  // Finding no window counts as being unable to edit, so past the next line pWin is known to be
  // non-null.
  bool CanEdit = pWin && (pWin->IsActive() || pWin->TestFlag(WF_EDIT_WHEN_INACTIVE));
  if (!CanEdit) return Qt::ItemFlags::fromInt(Qt::ItemIsEnabled | ITEM_FLAGS_BLOCKED);
  // In a window with WF_ADD_ROW the last top-level row is editable in every column, whatever
  // EditableColumns says.
  bool Editable = EditableColumns.value(Index.column(), false) ||
                  (pWin->TestFlag(WF_ADD_ROW) && IsLastTopLevelRow(Index));
  return Editable ? (Qt::ItemIsEnabled | Qt::ItemIsEditable) : Qt::ItemIsEnabled;
}

// ---- structure ----

void CTableModel::BeginInsertRows(const QModelIndex& Parent, int First, int Last) {
  beginInsertRows(Parent, First, Last);
  // beginInsertRows() emits a signal during which other slots may have asked for ids, so whatever
  // they cached is dropped once more before the rows change.
  _InvalidateRows(Parent);
}

void CTableModel::EndInsertRows() {
  endInsertRows();
}

void CTableModel::BeginResetModel() {
  beginResetModel();
  _InvalidateStructure();
}

void CTableModel::EndResetModel() {
  endResetModel();
}

void CTableModel::Clear() {
  // The rows go first, announced on their own: a removal may not nest inside a reset.
  removeRows(0, rowCount());
  BeginResetModel();
  // Configured widths are lost along with all per-item state and must be set again;
  // EditableColumns and the backup tables survive.
  ColumnWidths.clear();
  InvalidateCache(0);
  EndResetModel();
}

void CTableModel::InvalidateUpdateStates() {
  // The selector is the role plus one, here 46. Passing 45 itself matches no case and would clear
  // nothing.
  InvalidateCache(ROLE_UPDATE_STATE + 1);
}

int CTableModel::PrepareItemUpdate(const QModelIndex& Index) {
  // Removing the state puts the item back to "to be read". The result is 1 if it had a state and 0
  // if it had none.
  return UpdateStates.remove(GetItemId(Index));
}

bool CTableModel::IsItemVisible(const QModelIndex& Index) {
  if (!Index.isValid() || !_pView) return false;
  // Items already read or with a read pending count as not visible, whatever their place on
  // screen, so this answers "on screen and still to be read".
  if (Index.data(ROLE_UPDATE_STATE).toInt() != 0) return false;
  // The view knows only its own model's indexes, hence the mapping. A row that the proxy filters
  // out maps to an invalid index, whose empty rectangle intersects nothing.
  QRect Rect = _pView->visualRect(MapFromSource(Index));
  return Rect.intersects(_pView->viewport()->rect());
}

// ---- item ids ----

int CTableModel::_Occurrence(const QModelIndex& Index, U32 KeyHash) const {
  QModelIndex Parent = Index.parent();
  // The index is built on first need from all top-level rows and kept until their structure
  // changes. The loop relies on index() returning an invalid index past the last row. For keys A,
  // B, A the two A rows share a hash; row 0 gets occurrence 0 and row 2 gets 1.
  if (_DuplicateKeyIndex.isEmpty()) {
    for (int Row = 0;; ++Row) {
      QModelIndex Item = index(Row, Index.column(), Parent);
      if (!Item.isValid()) break;
      _DuplicateKeyIndex.insert(_Hash(Item.data(ROLE_KEY)), Row);
    }
  }
  QList<int> Rows = _DuplicateKeyIndex.values(KeyHash);
  if (Rows.size() <= 1) return 0;
  // QMultiHash returns the latest insertion first, so the rows are sorted to make the position
  // follow row order.
  std::sort(Rows.begin(), Rows.end());
  return (int)Rows.indexOf(Index.row());
}

U32 CTableModel::GetItemHash(const QModelIndex& Index) const {
  if (!Index.isValid()) return 0;
  // Each parent is asked once: a tree model may find it slowly.
  const QModelIndex Up = Index.parent();
  U32 h;
  if (!Up.isValid()) {
    h = _Hash(Index.data(ROLE_KEY));
  } else {
    // Below the top level the id folds in every level from the item upwards, with the key for the
    // top-level ancestor and the display text for the others. A child hashing to 5 under a key
    // hashing to 7 gives 23 * 31 + 5 = 718, then 718 * 31 + 7 = 22265. Overflow wraps at 32 bits.
    h = 23;
    QModelIndex Level = Index, Parent = Up;
    for (int n = 0; n < _MAX_HASH_LEVELS && Level.isValid(); ++n) {
      if (n > 0) Parent = Level.parent();
      h = h * 31u + _Hash(Level.data(Parent.isValid() ? (int)Qt::DisplayRole : (int)ROLE_KEY));
      Level = Parent;
    }
  }
  // The first occurrence is multiplied as well: key hash 7 becomes 217 for the first row and 218
  // for the second. Switching DuplicateKeys therefore changes all top-level ids, so it has to be
  // set before state is stored under them.
  if (DuplicateKeys && !Up.isValid())
    h = h * 31u + (U32)_Occurrence(Index, _Hash(Index.data(ROLE_KEY)));
  return h;
}

U32 CTableModel::GetItemId(const QModelIndex& Index) const {
  if (!Index.isValid()) return 0;
  // Column 0 stands for the whole row, which lets all its cells share one id and one set of state.
  const QModelIndex First = Index.column() == 0 ? Index : Index.sibling(Index.row(), 0);
  // The cache relies on each row having its own internal id; rows with equal internal ids would
  // all receive the id cached first.
  U64 Key = (U64)First.internalId();
  auto It = _IdCache.constFind(Key);
  if (It != _IdCache.constEnd()) return It.value();
  U32 Id = GetItemHash(First);
  _IdCache.insert(Key, Id);
  return Id;
}

// Multiplying by 961, which is 31 * 31, folds start and end in as two separate steps of 31. No
// ranges give 23; one range with Start 1 and End() 2 gives 23 * 961 + 31 + 2 = 22136. The order of
// the ranges matters, and only the low 32 bits of each address count.
U32 CTableModel::HashAddrRanges(const QAddrRanges& Ranges) {
  U32 h = 23;
  for (const CAddrRange& r : Ranges)
    h = h * 961u + (U32)r.Start * 31u + (U32)r.End();
  return h;
}

// ---- per-item tables ----

void CTableModel::InvalidateCache(int Selector) {
  switch (Selector) {
  // The backup tables are left out on purpose of this list's scope: they still hold their copies
  // after a full clear. No view is notified by any of these cases.
  case 0:
    LastValues.clear();
    ChangeAges.clear();
    _IdCache.clear();
    DisplayFormats.clear();
    UpdateStates.clear();
    RefreshRates.clear();
    MemoryZones.clear();
    ExpandedStates.clear();
    _DuplicateKeyIndex.clear();
    break;
  case ROLE_LAST_VALUE + 1:
    LastValues.clear();
    break;
  case ROLE_CHANGE_AGE + 1:
    ChangeAges.clear();
    break;
  case ROLE_ITEM_ID + 1:
    _IdCache.clear();
    break;
  case ROLE_DISPLAY_FORMAT + 1:
    DisplayFormats.clear();
    break;
  case ROLE_UPDATE_STATE + 1:
    UpdateStates.clear();
    break;
  case ROLE_REFRESH_RATE + 1:
    RefreshRates.clear();
    break;
  case ROLE_MEMORY_ZONE + 1:
    MemoryZones.clear();
    break;
  case ROLE_EXPANDED + 1:
    ExpandedStates.clear();
    break;
  default:
    break;
  }
}

void CTableModel::ClearItemData(const QModelIndex& Index, int Role) {
  if (!Index.isValid()) return;
  U64 Id = GetItemId(Index);
  bool All = Role == -1;
  if (All || Role == ROLE_LAST_VALUE) LastValues.remove(Id);
  if (All || Role == ROLE_CHANGE_AGE) ChangeAges.remove(Id);
  if (All || Role == ROLE_DISPLAY_FORMAT) DisplayFormats.remove(Id);
  if (All || Role == ROLE_UPDATE_STATE) UpdateStates.remove(Id);
  if (All || Role == ROLE_REFRESH_RATE) RefreshRates.remove(Id);
  if (All || Role == ROLE_MEMORY_ZONE) MemoryZones.remove(Id);
  if (All || Role == ROLE_EXPANDED) ExpandedStates.remove(Id);
  if (All || Role == ROLE_ITEM_ID) {
    // The cache is keyed by internal id, so the entry has to be searched by its value. It goes
    // last because Id was needed to clear the other tables; the next GetItemId() computes the hash
    // afresh.
    for (auto It = _IdCache.begin(); It != _IdCache.end(); ++It) {
      if (It.value() == (U32)Id) {
        _IdCache.erase(It);
        break;
      }
    }
  }
}

void CTableModel::ClearItemDataRecursive(const QModelIndex& Index, int Role, bool Recursive) {
  ClearItemData(Index, Role);
  // An invalid index stops here as well, since it has no expanded state, so passing the root does
  // not walk the model.
  if (!Recursive || !Index.data(ROLE_EXPANDED).toBool()) return;
  for (int Row = 0; Row < rowCount(Index); ++Row)
    ClearItemDataRecursive(index(Row, Index.column(), Index), Role, Recursive);
}

void CTableModel::SetDataRecursive(const QModelIndex& Index, int Role, U32 Value, bool Recursive,
                                   bool Apply) {
  if (!Index.isValid()) return;
  if (Apply) {
    // The expanded state is stored before the recursion test below reads it: setting 1 carries on
    // into the children, while setting 0 stops at this item. No notice is given for it.
    if (Role == ROLE_EXPANDED) {
      setData(Index, Value, Role);
    } else if (Index.data(Role).toUInt() != Value) {
      // The comparison uses the effective value: an absent state reads as 0 and a missing rate as
      // the parent's, so asking for that same number stores no entry of its own.
      setData(Index, Value, Role);
      NotifyDataChanged(Index, Index);
    } else if (Role == ROLE_UPDATE_STATE && Value == 1) {
      // A state that is already 1 can still mean freshly read contents, so the row is announced
      // although the stored number is unchanged.
      NotifyDataChanged(Index, Index);
    }
  }
  if (!Recursive || !Index.data(ROLE_EXPANDED).toBool()) return;
  // Apply concerns the starting item alone; descendants are always written.
  for (int Row = 0; Row < rowCount(Index); ++Row)
    SetDataRecursive(index(Row, Index.column(), Index), Role, Value, Recursive, true);
}

void CTableModel::NotifyDataChanged(const QModelIndex& TopLeft, const QModelIndex& BottomRight) {
  if (_NotifyDepth > 0) {
    _HoldNotice(TopLeft, BottomRight);
    return;
  }
  // Two invalid indexes mean every top-level item; an empty model emits nothing.
  if (!TopLeft.isValid() && !BottomRight.isValid()) {
    int Rows = rowCount(), Columns = columnCount();
    if (Rows > 0 && Columns > 0) emit dataChanged(index(0, 0), index(Rows - 1, Columns - 1));
    return;
  }
  // A notice for one cell is widened to its whole row, because the other cells depend on the same
  // per-item state. The columns are walked in the view's model until a sibling is invalid, then
  // mapped back.
  if (_pView && _pView->model() && TopLeft == BottomRight) {
    QModelIndex ViewIndex = MapFromSource(TopLeft);
    QModelIndex First = ViewIndex.sibling(ViewIndex.row(), 0), Last = First;
    for (int Column = 1;; ++Column) {
      QModelIndex Next = ViewIndex.sibling(ViewIndex.row(), Column);
      if (!Next.isValid()) break;
      Last = Next;
    }
    // If the proxy filters the row out there is no view index, and the plain notice at the end is
    // emitted instead.
    if (First.isValid()) {
      emit dataChanged(MapToSource(First), MapToSource(Last));
      return;
    }
  }
  emit dataChanged(TopLeft, BottomRight);
}

void CTableModel::_HoldNotice(const QModelIndex& TopLeft, const QModelIndex& BottomRight) {
  // While holding, one invalid end is enough to turn the notice into one for all items.
  if (!TopLeft.isValid() || !BottomRight.isValid()) {
    _HeldAll = true;
    return;
  }
  const QModelIndex Parent = TopLeft.parent();
  const QModelIndex First = TopLeft.siblingAtColumn(0), Last = BottomRight.siblingAtColumn(0);
  for (HELD_NOTICE& Held : _HeldNotices) {
    if (Held.Parent != Parent) continue;
    // The ranges of one parent merge into a single span: notices for rows 3 and 7 later cover 3 to
    // 7, rows between included. An end that became invalid because its row was removed is replaced
    // by the new one.
    if (!Held.First.isValid() || First.row() < Held.First.row()) Held.First = First;
    if (!Held.Last.isValid() || Last.row() > Held.Last.row()) Held.Last = Last;
    return;
  }
  _HeldNotices.append({Parent, First, Last});
}

void CTableModel::BeginNotifyBatch() {
  ++_NotifyDepth;
}

void CTableModel::EndNotifyBatch() {
  // An end without a matching begin is ignored, so the depth cannot go below zero.
  if (_NotifyDepth == 0) return;
  if (_NotifyDepth == 1) FlushNotifyBatch();
  --_NotifyDepth;
}

// A row removed or a reset while the notices were held leaves an invalid index: that part is
// known to the views already.
void CTableModel::FlushNotifyBatch() {
  const bool All = _HeldAll;
  // The notices are copied and cleared before anything is emitted, so a slot that causes new ones
  // does not alter the list being walked.
  const QList<HELD_NOTICE> Held = _HeldNotices;
  _HeldAll = false;
  _HeldNotices.clear();
  const int Depth = _NotifyDepth;
  // With the depth at zero NotifyDataChanged() emits instead of holding again; the old depth is
  // put back at the end so that an open batch goes on.
  _NotifyDepth = 0;
  if (All) {
    NotifyDataChanged(QModelIndex(), QModelIndex());
  } else {
    for (const HELD_NOTICE& h : Held) {
      if (!h.First.isValid() || !h.Last.isValid() || h.First.parent() != h.Last.parent()) continue;
      // The persistent indexes follow their rows through sorts and moves, which may have swapped
      // first and last.
      const int Top = qMin(h.First.row(), h.Last.row()), Bottom = qMax(h.First.row(), h.Last.row());
      const QModelIndex Parent = h.First.parent();
      const int Columns = columnCount(Parent);
      if (Columns > 0) emit dataChanged(index(Top, 0, Parent), index(Bottom, Columns - 1, Parent));
    }
  }
  _NotifyDepth = Depth;
}

QModelIndex CTableModel::MapToSource(const QModelIndex& Index) const {
  // The index is returned unchanged when there is no view, no view model, or the view shows this
  // model directly.
  if (!_pView || !_pView->model() || _pView->model() == this) return Index;
  auto* pProxy = qobject_cast<QAbstractProxyModel*>(_pView->model());
  return pProxy ? pProxy->mapToSource(Index) : Index;
}

QModelIndex CTableModel::MapFromSource(const QModelIndex& Index) const {
  if (!_pView || !_pView->model() || _pView->model() == this) return Index;
  auto* pProxy = qobject_cast<QAbstractProxyModel*>(_pView->model());
  // A row rejected by the proxy's filter comes back as an invalid index, which callers must
  // expect.
  return pProxy ? pProxy->mapFromSource(Index) : Index;
}

bool CTableModel::IsLastTopLevelRow(const QModelIndex& Index) const {
  return Index.isValid() && !Index.parent().isValid() && Index.row() + 1 == rowCount();
}

QVariant CTableModel::GetToolTipData(const QModelIndex& Index) const {
  QString Title;
  int TitleColumn = -1;
  QVariant TitleRole = Index.data(ROLE_TOOL_TIP_TITLE);
  if (TitleRole.isValid()) {
    TitleColumn = TitleRole.toInt();
    Title = Index.sibling(Index.row(), TitleColumn).data(Qt::DisplayRole).toString();
  }
  QStringList Keys, Values;
  for (int Column = 0; Column < columnCount(); ++Column) {
    // The title column is not listed a second time; without a title role the value -1 matches no
    // column.
    if (Column == TitleColumn) continue;
    QString Text = Index.sibling(Index.row(), Column).data(Qt::DisplayRole).toString().trimmed();
    if (Text.isEmpty()) continue;
    // Name and text are added together, after the blank check, so both lists keep equal length and
    // matching positions.
    Keys << headerData(Column, Qt::Horizontal, Qt::DisplayRole).toString().trimmed();
    Values << Text;
  }
  CToolTip* pTip = CToolTip::GetInstance();
  // The content goes into the shared CToolTip instance rather than the return value, so each query
  // replaces what the previous one left there.
  pTip->Clear();
  pTip->sTitle = Title;
  pTip->SetItems(Keys, Values);
  return QString("");
}

QVariant CTableModel::GetBackgroundData(const QModelIndex& Index) const {
  // The colour functions are given the index as the view knows it, hence the mapping.
  return _pTreeView ? QVariant(GetItemBackgroundColor(_pTreeView, MapFromSource(Index)))
                    : QVariant();
}

QVariant CTableModel::GetForegroundData(const QModelIndex& Index) const {
  return _pTreeView ? QVariant(GetItemTextColor(_pTreeView, MapFromSource(Index))) : QVariant();
}

void CTableModel::BackupItemState() {
  // Only format, rate and zone are copied; values, ages and read states are not. Since ids come
  // from paths, the copies still fit after a reload that yields the same paths.
  RefreshRatesBackup = RefreshRates;
  DisplayFormatsBackup = DisplayFormats;
  MemoryZonesBackup = MemoryZones;
}

void CTableModel::RestoreItemState() {
  // The tables are replaced, not merged: entries made since the backup are lost, and without a
  // backup the tables end up empty. Views are not notified here.
  RefreshRates = RefreshRatesBackup;
  DisplayFormats = DisplayFormatsBackup;
  MemoryZones = MemoryZonesBackup;
}
