// The device table of the device selection: model, proxy and view.
#include "gui/widgets/CDeviceDataModel.h"

#include <QComboBox>
#include <QMouseEvent>

#include "gui/framework/UtilFilterHeader.h"
#include "gui/widgets/CDeviceSelectionDialog.h"

namespace {

// Serves the device table as a flat item model whose indexes carry an item index, while the cell
// data itself lives in tables held by the selection dialog. Cells are read through lookups by
// item, which answer a missing device row with a fixed fallback. The proxy on top compares and
// filters source cells, calling the model directly where it can, and takes its filter patterns
// from the dialog's header. Ties in a sort are settled by the column sorted before, so the
// remembered sort state has to be in place before Qt starts comparing. The view adds its own
// cursor and editor handling.
struct CORE_NAME {
  U32 CoreId;
  const char* sName;
};

// The cores the device selection names: the two pseudo ids and the cores of the simulated
// probe, with the ids it reports.
const CORE_NAME _aCoreName[] = {
    {0x00000000u, "None"},      {0xFFFFFFFFu, "Any"},       {0x06000010u, "Cortex-M0"},
    {0x03000030u, "Cortex-M3"}, {0x03000040u, "Cortex-M4"},
};

// The manufacturer text that lessThan places before all other names. It is compared
// case-sensitively there.
const QString _sUnspecified = QStringLiteral("Unspecified");

} // namespace

QString DEVICELIST_GetCoreName(U32 CoreId) {
  // The whole id has to agree: 0x03000030 gives Cortex-M3, while 0x03000031 runs through the table
  // without a match.
  for (const CORE_NAME& Entry : _aCoreName)
    if (Entry.CoreId == CoreId) return QString::fromLatin1(Entry.sName);
  return QStringLiteral("???");
}

//
// CDeviceDataModel
//

CDeviceDataModel::CDeviceDataModel(QObject* pParent, CDeviceSelectionDialog* pOwner)
    : QAbstractItemModel(pParent), _pOwner(pOwner) {
  setObjectName(QStringLiteral("DeviceDataModel"));
  Clear();
}

CDeviceDataModel::~CDeviceDataModel() = default;

// Rows are positions in the dialog's device table, so both are emptied within one reset and no
// attached view or proxy reads a row whose data is gone. The constructor calls this too, so the
// dialog's tables must already exist when the model is created.
void CDeviceDataModel::Clear() {
  beginResetModel();
  _aRow.clear();
  _pOwner->_DeviceRows.clear();
  _pOwner->_CoreNames.clear();
  _pOwner->_Manufacturers.clear();
  endResetModel();
}

void CDeviceDataModel::SetRows(const QList<int>& aRow) {
  beginResetModel();
  _aRow = aRow;
  // The end of the reset lets an attached proxy filter and sort through the lookups, so the
  // dialog's tables must be filled before SetRows is called.
  endResetModel();
}

QModelIndex CDeviceDataModel::index(int Row, int Column, const QModelIndex& Parent) const {
  if (Parent.isValid() || Row < 0 || Row >= _aRow.size() || Column < 0) return QModelIndex();
  // The item index travels as the internal id, so readers reach the device without _aRow: with
  // rows {5, 7, 9}, row 2 carries 9. The column has no upper check here; GetCellText answers one
  // past the end with an empty text.
  return createIndex(Row, Column, (quintptr)_aRow[Row]);
}

QModelIndex CDeviceDataModel::parent(const QModelIndex&) const {
  return QModelIndex();
}

int CDeviceDataModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : (int)_aRow.size();
}

int CDeviceDataModel::columnCount(const QModelIndex&) const {
  return DEVCOL_COUNT;
}

QVariant CDeviceDataModel::data(const QModelIndex& Index, int Role) const {
  // An index of another model, such as the proxy, does not carry an item index in its internal id
  // and is turned away.
  if (Index.model() != this || Index.row() < 0 || Index.row() >= _aRow.size() || Index.column() < 0)
    return QVariant();
  const int Item = (int)Index.internalId();
  const int Column = Index.column();
  switch (Role) {
  case Qt::DisplayRole:
  case Qt::ToolTipRole:
    // A number here but the text "1" in GetCellText; both convert to the same string, which the
    // proxy's _CellText relies on.
    if (Column == DEVCOL_NUM_CORES) return 1;
    if (Column >= DEVCOL_COUNT) return QVariant();
    return GetCellText(Item, Column);
  case Qt::TextAlignmentRole:
    return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
  case Qt::UserRole:
    // The plain byte count, read by lessThan. Compared as texts, 1024 would come before 64.
    if (Column == DEVCOL_FLASH_SIZE) return GetFlashSize(Item);
    return QVariant();
  default:
    return QVariant();
  }
}

QVariant CDeviceDataModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  // The DEVCOL_ values are the subscripts, so the titles must keep the order of that enum.
  static const char* const _asHeader[DEVCOL_COUNT] = {"Manufacturer", "Device", "Core", "NumCores",
                                                      "Flash Size"};
  switch (Role) {
  case Qt::DisplayRole:
    if (Orientation != Qt::Horizontal || Section < 0 || Section >= DEVCOL_COUNT) return QVariant();
    return QString::fromLatin1(_asHeader[Section]);
  case Qt::TextAlignmentRole:
    return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
  case Qt::InitialSortOrderRole:
    return QVariant::fromValue(Qt::AscendingOrder);
  default:
    return QVariant();
  }
}

// Nothing is editable. The invalid index (the space around the rows) has no flags, as item
// models must answer.
Qt::ItemFlags CDeviceDataModel::flags(const QModelIndex& Index) const {
  if (!Index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

const DEVICE_ROW* CDeviceDataModel::_GetRow(int Item) const {
  const std::vector<DEVICE_ROW>& aRow = _pOwner->_DeviceRows;
  // The sign is tested before the cast, which would turn -1 into a huge position. The pointer
  // refers into the dialog's vector and holds only until that vector is changed.
  return Item >= 0 && (size_t)Item < aRow.size() ? &aRow[(size_t)Item] : nullptr;
}

QString CDeviceDataModel::GetDeviceName(int Item) const {
  const DEVICE_ROW* pRow = _GetRow(Item);
  return pRow == nullptr ? QString() : pRow->Name;
}

QString CDeviceDataModel::GetManufacturer(int Item) const {
  const DEVICE_ROW* pRow = _GetRow(Item);
  // value() gives an empty string for a position outside the manufacturer list.
  return pRow == nullptr ? QString() : _pOwner->_Manufacturers.value(pRow->ManufacturerIndex);
}

int CDeviceDataModel::GetReserved(int Item) const {
  const DEVICE_ROW* pRow = _GetRow(Item);
  return pRow == nullptr ? -1 : pRow->Reserved;
}

int CDeviceDataModel::GetCoreId(int Item) const {
  const DEVICE_ROW* pRow = _GetRow(Item);
  // The id 0xFFFFFFFF ("Any") is also -1 as a signed number, so -1 alone does not prove that the
  // row is missing.
  return pRow == nullptr ? -1 : pRow->CoreId;
}

QString CDeviceDataModel::GetFlashSizeText(int Item) const {
  const DEVICE_ROW* pRow = _GetRow(Item);
  return pRow == nullptr ? QString() : pRow->FlashSizeText;
}

unsigned CDeviceDataModel::GetFlashSize(int Item) const {
  const DEVICE_ROW* pRow = _GetRow(Item);
  return pRow == nullptr ? 0u : pRow->FlashSize;
}

QString CDeviceDataModel::GetCoreName(int CoreId) const {
  return _pOwner->_CoreNames.value(CoreId);
}

QString CDeviceDataModel::GetCellText(int Item, int Column) const {
  switch (Column) {
  case DEVCOL_MANUFACTURER:
    return GetManufacturer(Item);
  case DEVCOL_DEVICE:
    return GetDeviceName(Item);
  case DEVCOL_CORE:
    return GetCoreName(GetCoreId(Item));
  case DEVCOL_NUM_CORES:
    return QStringLiteral("1");
  case DEVCOL_FLASH_SIZE:
    return GetFlashSizeText(Item);
  default:
    return QString();
  }
}

QModelIndex CDeviceDataModel::GetIndexOfDevice(int Item) const {
  // Searches by item, not by row: with rows {5, 7, 9}, item 7 gives row 1.
  const int Row = (int)_aRow.indexOf(Item);
  return Row < 0 ? QModelIndex() : index(Row, 0);
}

int CDeviceDataModel::FindDevice(const QString& Name) const {
  // Rows without a device entry are skipped, because their name reads as empty and would match an
  // empty Name.
  for (int Item : _aRow)
    if (_GetRow(Item) != nullptr && GetDeviceName(Item) == Name) return Item;
  return -1;
}

//
// CDeviceDataProxyModel
//

CDeviceDataProxyModel::CDeviceDataProxyModel(QObject* pParent, CDeviceSelectionDialog* pOwner)
    : QSortFilterProxyModel(pParent), _pOwner(pOwner) {}

CDeviceDataProxyModel::~CDeviceDataProxyModel() = default;

void CDeviceDataProxyModel::sort(int Column, Qt::SortOrder Order) {
  // Only a change of column moves the old state into the tie rule. Sorting column 1, then 4, then
  // 4 in the other direction keeps column 1 as the tie column. Both states are set before the base
  // call, which compares through lessThan.
  if (Column != _SortColumn) {
    _PrevSortColumn = _SortColumn;
    _PrevSortOrder = _SortOrder;
  }
  _SortColumn = Column;
  _SortOrder = Order;
  QSortFilterProxyModel::sort(Column, Order);
}

// The display text of a source cell, read from the device model's tables where it is the
// source: a sort or a filter pass reads thousands of cells.
QString CDeviceDataProxyModel::_CellText(const QModelIndex& Index) const {
  const CDeviceDataModel* pModel = _pOwner->GetModel();
  // The short cut gives the same text as the display role, so both paths sort and filter alike.
  if (Index.model() != pModel) return Index.data(Qt::DisplayRole).toString();
  return pModel->GetCellText((int)Index.internalId(), Index.column());
}

bool CDeviceDataProxyModel::lessThan(const QModelIndex& Left, const QModelIndex& Right) const {
  const int c = Left.column();
  int d;
  if (c == DEVCOL_NUM_CORES) {
    // No user-role value in this column: every comparison is a tie.
    d = Left.data(Qt::UserRole).toInt() - Right.data(Qt::UserRole).toInt();
  } else if (c == DEVCOL_FLASH_SIZE) {
    // Compared as values: a difference of sizes more than 2 GiB apart does not fit 32 bits.
    const U32 a = Left.data(Qt::UserRole).toUInt();
    const U32 b = Right.data(Qt::UserRole).toUInt();
    d = a < b ? -1 : (a > b ? 1 : 0);
  } else {
    const QString L = _CellText(Left);
    const QString R = _CellText(Right);
    // An unspecified manufacturer counts as smaller than every other name. When both sides are
    // unspecified, the plain comparison below yields the tie.
    if (c == DEVCOL_MANUFACTURER && L == _sUnspecified && R != _sUnspecified) {
      d = -1;
    } else if (c == DEVCOL_MANUFACTURER && R == _sUnspecified && L != _sUnspecified) {
      d = 1;
    } else {
      d = L.compare(R, Qt::CaseInsensitive);
    }
  }
  // The tie column brings its own remembered direction, applied by turning the result round.
  if (c == _PrevSortColumn && _PrevSortOrder == Qt::DescendingOrder) d = -d;
  if (d < 0) return true;
  if (d > 0) return false;
  // A tie is decided by the same two rows in the previous sort column. The nested call then has c
  // equal to _PrevSortColumn, so it goes no deeper and a second tie ends as false.
  if (c != _PrevSortColumn) {
    const QAbstractItemModel* pModel = Left.model();
    return lessThan(pModel->index(Left.row(), _PrevSortColumn, Left.parent()),
                    pModel->index(Right.row(), _PrevSortColumn, Right.parent()));
  }
  return false;
}

bool CDeviceDataProxyModel::_MatchFilterText(const QString& Value, const QString& Pattern,
                                             bool Exact) {
  if (Pattern.isEmpty()) return true;
  // For the cell "Cortex-M4", the patterns "*m4" and "cortex*" match. "*tex*" does not: the
  // leading star wins and the cell would have to end in "tex*", star included.
  if (Pattern.startsWith(QLatin1Char('*')))
    return Value.endsWith(Pattern.mid(1), Qt::CaseInsensitive);
  if (Pattern.endsWith(QLatin1Char('*')))
    return Value.startsWith(Pattern.left(Pattern.size() - 1), Qt::CaseInsensitive);
  if (Exact) return Value.compare(Pattern, Qt::CaseInsensitive) == 0;
  return Value.contains(Pattern, Qt::CaseInsensitive);
}

bool CDeviceDataProxyModel::filterAcceptsRow(int SourceRow, const QModelIndex& SourceParent) const {
  const UtilFilterHeader* pHeader = _pOwner->_pHeader;
  const QAbstractItemModel* pModel = sourceModel();
  // The dialog attaches the proxy to the table before it creates the filter header; until then
  // every row passes.
  if (pHeader == nullptr || pModel == nullptr) return true;
  for (int c = 0; c < DEVCOL_COUNT; c++) {
    const QVariant Filter = pHeader->GetFilterText(c);
    if (!Filter.isValid()) continue;
    const QString Pattern = Filter.toString();
    // These match every cell: the cell is not read.
    if (Pattern.isEmpty() || Pattern == QLatin1String("*")) continue;
    const QString Cell = _CellText(pModel->index(SourceRow, c, SourceParent));
    // A choice from a combo box must equal the cell, so picking "AB" does not also show "ABC";
    // typed text matches anywhere in the cell. All columns with a pattern must match.
    const bool Exact = pHeader->GetEditorKind(c) == UtilFilterHeader::EDITOR_COMBO_BOX;
    if (!_MatchFilterText(Cell, Pattern, Exact)) return false;
  }
  return true;
}

void CDeviceDataProxyModel::OnColFilterChanged() {
  // Filters and sorts again with the header's present patterns. The scroll comes afterwards
  // because the current device may have moved to another row; with no current row it does nothing.
  invalidate();
  _pOwner->ScrollToDevice(_pOwner->GetCurrentDevice());
}

//
// CTableViewDeviceSelection
//

CTableViewDeviceSelection::~CTableViewDeviceSelection() = default;

void CTableViewDeviceSelection::mouseMoveEvent(QMouseEvent* pEvent) {
  if (model() != nullptr) {
    const QModelIndex Index = indexAt(pEvent->position().toPoint());
    // The space around the rows gives an invalid index without flags, hence the arrow. A cell that
    // holds a combo box keeps the arrow as well.
    const bool Text = (model()->flags(Index) & Qt::ItemIsEditable) &&
                      qobject_cast<QComboBox*>(indexWidget(Index)) == nullptr;
    const Qt::CursorShape Want = Text ? Qt::IBeamCursor : Qt::ArrowCursor;
    if (viewport()->cursor().shape() != Want) viewport()->setCursor(Want);
  }
  QTableView::mouseMoveEvent(pEvent);
}

void CTableViewDeviceSelection::closeEditor(QWidget* pEditor,
                                            QAbstractItemDelegate::EndEditHint Hint) {
  // Read before the base call, since closing the editor takes the focus away from it.
  const bool HadFocus = pEditor != nullptr && pEditor->hasFocus();
  if (Hint != QAbstractItemDelegate::SubmitModelCache) QTableView::closeEditor(pEditor, Hint);
  if (HadFocus && model() != nullptr) edit(model()->index(0, 1));
}
