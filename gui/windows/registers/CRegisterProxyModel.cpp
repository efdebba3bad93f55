// The register proxy: key list, filter and selection modes, order by key-list position.

#include "gui/windows/registers/CRegisterProxyModel.h"

#include "gui/windows/registers/CRegistersDataModel.h"

namespace {

// Shown only for registers and their fields in selection mode; the rows above them have it blanked
// in data().
enum : int { REGCOL_VALUE = 2 };

} // namespace

CRegisterProxyModel::CRegisterProxyModel(QAbstractItemView* pView, CRegistersDataModel* pSource)
    : CSortFilter(pView, pSource) {
  setSourceModel(pSource);
}

// Duplicates are dropped at their later positions, because in selection mode a key's position
// decides the order of the registers.
void CRegisterProxyModel::SetItems(const QStringList& Keys, bool SelectionMode) {
  QStringList Unique;
  for (const QString& Key : Keys) {
    if (!Unique.contains(Key)) Unique.append(Key);
  }
  _SelectionMode = SelectionMode;
  _Keys = Unique;
  if (SelectionMode) {
    // Walks Unique, since _Keys grows inside the loop. For "A.B.C" the prefixes "A" and "A.B" are
    // appended; without them filterAcceptsRow would reject the parent rows and the register would
    // vanish with them.
    for (const QString& Key : Unique) {
      const QStringList Parts = Key.split(QLatin1Char('.'), Qt::KeepEmptyParts);
      for (int n = 1; n < Parts.size(); n++) {
        const QString Prefix = Parts.mid(0, n).join(QLatin1Char('.'));
        if (!_Keys.contains(Prefix)) _Keys.append(Prefix);
      }
    }
  }
  invalidate();
}

U32 CRegisterProxyModel::_KindOf(const QModelIndex& SourceIndex) const {
  return sourceModel()->data(SourceIndex, ROLE_REGISTER).toUInt();
}

bool CRegisterProxyModel::filterAcceptsRow(int SourceRow, const QModelIndex& SourceParent) const {
  const QModelIndex Source = sourceModel()->index(SourceRow, 0, SourceParent);
  const QString Key = sourceModel()->data(Source, ROLE_KEY).toString();
  if (!_SelectionMode) {
    // A listed key is hidden whatever the base class's filter says; the other rows still have to
    // pass that filter.
    if (_Keys.contains(Key)) return false;
    return CSortFilter::filterAcceptsRow(SourceRow, SourceParent);
  }
  // Fields need no key of their own: the proxy reaches them only below a register that was
  // accepted.
  return _KindOf(Source) == REG_ITEM_FIELD || _Keys.contains(Key);
}

bool CRegisterProxyModel::lessThan(const QModelIndex& Left, const QModelIndex& Right) const {
  // Groups and fields keep the base order. The kind is read from column 0, whichever column is
  // being sorted.
  if (!_SelectionMode || _KindOf(Left.sibling(Left.row(), 0)) != REG_ITEM_REGISTER) {
    return CSortFilter::lessThan(Left, Right);
  }
  const QString LeftText = sourceModel()->data(Left.sibling(Left.row(), 0)).toString();
  const QString RightText = sourceModel()->data(Right.sibling(Right.row(), 0)).toString();
  int LeftPos = -1, RightPos = -1;
  for (int i = 0; i < _Keys.size(); i++) {
    if (_Keys[i].endsWith(LeftText)) {
      LeftPos = i;
    } else if (_Keys[i].endsWith(RightText)) {
      RightPos = i;
    }
  }
  return RightPos >= LeftPos;
}

QVariant CRegisterProxyModel::data(const QModelIndex& Index, int Role) const {
  if (_SelectionMode && Index.isValid()) {
    if ((Role == Qt::DisplayRole || Role == Qt::EditRole) && Index.column() == REGCOL_VALUE) {
      const U32 Kind = _KindOf(mapToSource(Index.sibling(Index.row(), 0)));
      if (Kind != REG_ITEM_REGISTER && Kind != REG_ITEM_FIELD) return QVariant();
    }
    if (Role == ROLE_EDIT_BLOCKED) return false;
  }
  return CSortFilter::data(Index, Role);
}

bool CRegisterProxyModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  // Refuses value edits in selection mode; other roles still go through to the source model.
  if (_SelectionMode && Role == Qt::EditRole) return false;
  return QSortFilterProxyModel::setData(Index, Value, Role);
}
