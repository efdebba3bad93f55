/*
 * Keeps a table of text and icon cells under a list of headers and serves it to a Qt view, which
 * may have a sorting proxy in between. Changes to the table are announced through Qt's begin/end
 * calls or dataChanged, and the view then fetches the cells again through data(). Rows and columns
 * are source positions here, so indexes coming from the view must pass through MapToSource first.
 * The current row's colours are worked out on request from the view's current index and focus, not
 * stored. A numeric flag per column selects both the cell font and the way the proxy compares
 * values.
 */
#include "gui/windows/plugin/CPluginDataModel.h"

#include <QAbstractItemView>
#include <QSize>

#include "core/styleids.h"
#include "gui/framework/CWindow.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/icons.h"

namespace {

// 0 means that no height has been set yet.
int _RowHeight = 0; // shared by every plug-in model

QPixmap& _NullPixmap() {
  static QPixmap Null;
  // Callers get a writable reference, so the pixmap is emptied on each call in case an earlier
  // caller drew into it or assigned to it.
  Null = QPixmap();
  return Null;
}

// The first part of a text split at single spaces, as a number.
bool _FirstWordNumber(const QString& Text, double* pValue) {
  bool Ok = false;
  *pValue = Text.split(' ').first().toDouble(&Ok);
  return Ok;
}

} // namespace

// The view is also the QObject parent, so the model is deleted together with it.
CPluginDataModel::CPluginDataModel(QWidget* pView)
    : QAbstractTableModel(pView), _pOwnerView(pView) {
  setObjectName("PLUGIN_DATA_MODEL");
}

CPluginDataModel::~CPluginDataModel() = default;

int CPluginDataModel::GetRowHeight() {
  return _RowHeight;
}
void CPluginDataModel::SetRowHeight(int Height) {
  _RowHeight = Height;
}

int CPluginDataModel::rowCount(const QModelIndex& Parent) const {
  // A table has no children below its cells, so a valid parent reports 0 rows; columnCount follows
  // the same rule.
  return Parent.isValid() ? 0 : (int)_aRows.size();
}

int CPluginDataModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : (int)_Headers.size();
}

bool CPluginDataModel::_IsCurrentRow(int Row) const {
  const QAbstractItemView* pView = qobject_cast<const QAbstractItemView*>(_pOwnerView);
  if (pView == nullptr) return false;
  // The view's current index counts rows in sorted order. Without the mapping, a sorted table
  // would highlight the wrong row.
  const QModelIndex Current = MapToSource(pView->currentIndex());
  return Current.isValid() && Current.row() == Row;
}

QVariant CPluginDataModel::_Background(int Row) const {
  // An invalid variant leaves the background to the view. Past this line the owner view is known
  // to exist, because _IsCurrentRow is false without one.
  if (!_IsCurrentRow(Row)) return QVariant();
  return GetHighlightColor(_pOwnerView->hasFocus());
}

QVariant CPluginDataModel::_Foreground(int Row) const {
  if (_IsCurrentRow(Row)) return GetHighlightedTextColor(_pOwnerView->hasFocus());
  CWindow* pWindow = _pOwnerView != nullptr ? CWindow::FindWindow(_pOwnerView) : nullptr;
  // A view that belongs to no CWindow gets the colour of an active window.
  return GetTextColor(pWindow == nullptr || pWindow->IsActive());
}

QVariant CPluginDataModel::data(const QModelIndex& Index, int Role) const {
  if (Index.row() < 0 || Index.column() < 0 || Index.model() == nullptr) return QVariant();
  const int Row = Index.row(), Column = Index.column();
  // The row is tested first because _aRows[Row] may only be read for an existing row.
  const bool InRange = IsRowInRange(Row) && Column < _aRows[Row].size();
  const QString Text = InRange ? _aRows[Row][Column].Text : QString();
  // The icon and font getters are not const since they return writable references, so a const
  // method reaches them through this cast.
  CPluginDataModel* pThis = const_cast<CPluginDataModel*>(this);
  switch (Role) {
  case Qt::DisplayRole:
    return Text;
  case Qt::DecorationRole:
    return pThis->GetCellIcon(Row, Column);
  case Qt::EditRole:
    return Text;
  case Qt::ToolTipRole:
    return Text;
  case Qt::FontRole:
    return pThis->GetColumnFont(Column);
  case Qt::BackgroundRole:
    return _Background(Row);
  case Qt::ForegroundRole:
    return _Foreground(Row);
  case Qt::SizeHintRole:
    // Before any window set the height a size of height 0 would hide every row: the
    // delegate's own height is used until then.
    return _RowHeight > 0 ? QVariant(QSize(0, _RowHeight)) : QVariant();
  default:
    return QVariant();
  }
}

bool CPluginDataModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  (void)Index, (void)Value, (void)Role;
  return false; // the table is not edited through the view
}

QVariant CPluginDataModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation == Qt::Horizontal) {
    if (Role == Qt::DisplayRole) return _Headers.value(Section);
    if (Role == Qt::FontRole) return const_cast<CPluginDataModel*>(this)->GetHeaderFont();
    // Width 0 states only a height: the line height of the item font plus 7 pixels.
    if (Role == Qt::SizeHintRole) return QSize(0, GetAppFontLineHeight(FONT_ITEM_NAME) + 7);
  }
  // Everything else, such as the numbering of vertical headers, comes from Qt's default.
  return QAbstractTableModel::headerData(Section, Orientation, Role);
}

QModelIndex CPluginDataModel::MapToSource(const QModelIndex& ViewIndex) const {
  const QAbstractItemView* pView = qobject_cast<const QAbstractItemView*>(_pOwnerView);
  const QSortFilterProxyModel* pProxy =
      pView != nullptr ? qobject_cast<const QSortFilterProxyModel*>(pView->model()) : nullptr;
  // An index that does not belong to the proxy is returned unchanged, so callers may pass source
  // indexes or invalid ones, with or without a proxy.
  return pProxy != nullptr && ViewIndex.model() == pProxy ? pProxy->mapToSource(ViewIndex)
                                                          : ViewIndex;
}

QModelIndex CPluginDataModel::MapFromSource(const QModelIndex& ModelIndex) const {
  const QAbstractItemView* pView = qobject_cast<const QAbstractItemView*>(_pOwnerView);
  const QSortFilterProxyModel* pProxy =
      pView != nullptr ? qobject_cast<const QSortFilterProxyModel*>(pView->model()) : nullptr;
  // The reverse of MapToSource. A row that the proxy filters out comes back as an invalid index.
  return pProxy != nullptr && ModelIndex.model() == this ? pProxy->mapFromSource(ModelIndex)
                                                         : ModelIndex;
}

int CPluginDataModel::GetColumnIndex(QString Name) {
  for (int i = 0; i < _Headers.size(); i++) {
    // The comparison ignores case, and with duplicate names the leftmost column wins.
    if (_Headers[i].compare(Name, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

QString CPluginDataModel::GetCellText(int Row, int Column) {
  if (!IsRowInRange(Row) || !IsColumnInRange(Column)) return QString();
  return _aRows[Row][Column].Text;
}

// The reference points into the stored cell, so it must not be kept across calls that add or
// remove rows or columns.
QPixmap& CPluginDataModel::GetCellIcon(int Row, int Column) {
  if (!IsRowInRange(Row) || !IsColumnInRange(Column)) return _NullPixmap();
  return _aRows[Row][Column].Icon;
}

QFont& CPluginDataModel::GetColumnFont(int Column) {
  // All columns share one font member, so a reference from an earlier call shows the font of the
  // column asked for last. Copy the font if it is needed longer.
  _ColumnFont = GetAppFont(IsSortByNumber(Column) ? FONT_ITEM_VALUE : FONT_ITEM_NAME);
  return _ColumnFont;
}

QFont& CPluginDataModel::GetHeaderFont() {
  _HeaderFont = GetAppFont(FONT_TABLE_HEADER);
  return _HeaderFont;
}

bool CPluginDataModel::IsSortByNumber(int Column) {
  // A column whose flag was never set counts as text.
  return _NumericFlags.value(Column, false);
}

int CPluginDataModel::AddRow() {
  const int Row = (int)_aRows.size();
  beginInsertRows(QModelIndex(), Row, Row);
  // The new row gets one cell per header, because the accessors check the column against the
  // headers and then index the row directly.
  _aRows.append(QList<PLUGIN_CELL>(_Headers.size(), PLUGIN_CELL{QString(" "), {}, {}}));
  endInsertRows();
  return 0;
}

int CPluginDataModel::AddColumn(QString Name) {
  return AddColumns(QStringList{Name});
}

int CPluginDataModel::AddColumns(QStringList Names) {
  // With no names the last index below would lie before the first, a range Qt does not accept.
  if (Names.isEmpty()) return 0;
  const int First = (int)_Headers.size();
  // The range is inclusive: three names added to two existing columns give 2 to 4.
  beginInsertColumns(QModelIndex(), First, First + (int)Names.size() - 1);
  _Headers += Names;
  // Existing rows are widened together with the headers, so each row keeps a cell for every
  // column.
  for (QList<PLUGIN_CELL>& aRow : _aRows)
    aRow += QList<PLUGIN_CELL>(Names.size(), PLUGIN_CELL());
  endInsertColumns();
  return 0;
}

void CPluginDataModel::ClearRows() {
  // A reset makes views drop their selection and current index. The headers and numeric flags are
  // kept.
  beginResetModel();
  _aRows.clear();
  endResetModel();
}

int CPluginDataModel::RemoveColumn(int Column) {
  if (!IsColumnInRange(Column)) return -1;
  beginRemoveColumns(QModelIndex(), Column, Column);
  _Headers.removeAt(Column);
  _NumericFlags.remove(Column);
  for (QList<PLUGIN_CELL>& aRow : _aRows) {
    if (Column < aRow.size()) aRow.removeAt(Column);
  }
  endRemoveColumns();
  return 0;
}

int CPluginDataModel::RemoveColumns() {
  if (_Headers.isEmpty()) return 0;
  beginRemoveColumns(QModelIndex(), 0, (int)_Headers.size() - 1);
  _Headers.clear();
  _aRows.clear();
  _NumericFlags.clear();
  endRemoveColumns();
  return 0;
}

int CPluginDataModel::RemoveRow(int Row) {
  if (!IsRowInRange(Row)) return -1;
  beginRemoveRows(QModelIndex(), Row, Row);
  _aRows.removeAt(Row);
  endRemoveRows();
  return 0;
}

int CPluginDataModel::RemoveRows() {
  // Removes from the bottom up, so the positions still to be removed do not shift: three rows go
  // as 2, 1, 0.
  for (int Row = (int)_aRows.size() - 1; Row >= 0; Row--)
    RemoveRow(Row);
  return 0;
}

void CPluginDataModel::SetSortByNumber(int Column, bool Numeric) {
  // Only stores the flag and emits no signal; it counts from the next comparison or font request.
  _NumericFlags[Column] = Numeric;
}

int CPluginDataModel::SetValue(int Row, int Column, QString Text) {
  if (!IsRowInRange(Row) || !IsColumnInRange(Column)) return -1;
  _aRows[Row][Column].Text = Text;
  // The signal lets a sorting proxy move the row in the view; the row number in this model stays
  // the same.
  emit dataChanged(index(Row, Column), index(Row, Column));
  return 0;
}

int CPluginDataModel::SetRow(int Row, QStringList Texts) {
  // The number of texts must equal the number of columns. A mismatch is refused before any cell
  // changes, so a row is never half written.
  if (!IsRowInRange(Row) || Texts.size() != _Headers.size()) return -1;
  if (Texts.isEmpty()) return 0;
  for (int i = 0; i < Texts.size(); i++)
    _aRows[Row][i].Text = Texts[i];
  emit dataChanged(index(Row, 0), index(Row, (int)Texts.size() - 1));
  return 0;
}

int CPluginDataModel::SetIcon(int Row, int Column, QString IconFileName) {
  if (!IsRowInRange(Row) || !IsColumnInRange(Column)) return -1;
  _aRows[Row][Column].Icon = GetPixmap(IconFileName);
  emit dataChanged(index(Row, Column), index(Row, Column));
  return 0;
}

void CPluginDataModel::NotifyAllDataChanged() {
  // Without rows or columns there is no cell to form the corner indexes from.
  if (_aRows.isEmpty() || _Headers.isEmpty()) return;
  emit dataChanged(index(0, 0), index((int)_aRows.size() - 1, (int)_Headers.size() - 1));
}

// Left and Right are source indexes, so their column can be used directly to look up the numeric
// flag.
bool CPluginProxyDataModel::lessThan(const QModelIndex& Left, const QModelIndex& Right) const {
  CPluginDataModel* pModel = qobject_cast<CPluginDataModel*>(sourceModel());
  if (pModel == nullptr || !pModel->IsSortByNumber(Left.column()))
    return QSortFilterProxyModel::lessThan(Left, Right);
  double LeftValue = 0, RightValue = 0;
  // In a numeric column "9 ms" sorts before "10 ms", whereas as text "10 ms" would come first. If
  // either cell does not start with a number, the pair is compared by Qt's default rule.
  if (_FirstWordNumber(Left.data().toString(), &LeftValue) &&
      _FirstWordNumber(Right.data().toString(), &RightValue))
    return LeftValue < RightValue;
  return QSortFilterProxyModel::lessThan(Left, Right);
}
