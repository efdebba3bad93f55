// CCodeProfileExportDataModel: the check states of the export tree, kept by item key.
#include "gui/windows/trace/CCodeProfileExportDataModel.h"

namespace {

enum : int {
  CHECK_OFF = 0,     // unchecked
  CHECK_PARTIAL = 1, // some children checked
  CHECK_ON = 2,      // checked
};

} // namespace

CCodeProfileExportDataModel::CCodeProfileExportDataModel(QAbstractItemView* pView)
    : CCodeProfileDataModel(pView) {
  setObjectName(QStringLiteral("CodeProfileExportDataModel"));
}

CCodeProfileExportDataModel::~CCodeProfileExportDataModel() {
  _CheckStates.clear();
}

// Two levels: the root's children and theirs.
int CCodeProfileExportDataModel::rowCount(const QModelIndex& Parent) const {
  if (!Parent.isValid()) return (int)Root.Children.size();
  if (Parent.parent().isValid()) return 0;
  return CCodeProfileDataModel::rowCount(Parent);
}

Qt::ItemFlags CCodeProfileExportDataModel::flags(const QModelIndex& Index) const {
  Qt::ItemFlags f = CCodeProfileDataModel::flags(Index);
  if (Index.isValid() && Index.column() == 0) f |= Qt::ItemIsUserCheckable;
  return f;
}

QVariant CCodeProfileExportDataModel::data(const QModelIndex& Index, int Role) const {
  if (Role == Qt::CheckStateRole) {
    if (!Index.isValid()) return QVariant();
    return GetCheckState(*GetItem(Index));
  }
  return CCodeProfileDataModel::data(Index, Role);
}

bool CCodeProfileExportDataModel::setData(const QModelIndex& Index, const QVariant& Value,
                                          int Role) {
  if (Role != Qt::CheckStateRole) return CCodeProfileDataModel::setData(Index, Value, Role);
  if (flags(Index) & Qt::ItemIsUserCheckable) {
    SetCheckState(Index, GetCheckState(*GetItem(Index)) == CHECK_ON ? CHECK_OFF : CHECK_ON);
    NotifyDataChanged(QModelIndex(), QModelIndex());
  }
  return true;
}

// Only the item's own entry and its children's count, never grandchildren.
int CCodeProfileExportDataModel::GetCheckState(const CCodeProfileItem& Item) const {
  const int Own = _CheckStates.value(Item.GetKey(), CHECK_OFF);
  if (Own != CHECK_OFF) return Own;
  if (Item.Children.empty()) return CHECK_OFF;
  bool All = true, Any = false;
  for (const CCodeProfileItem& Child : Item.Children) {
    const int s = _CheckStates.value(Child.GetKey(), CHECK_OFF);
    All = All && s == CHECK_ON;
    Any = Any || s != CHECK_OFF;
  }
  if (All) return CHECK_ON;
  return Any ? CHECK_PARTIAL : CHECK_OFF;
}

void CCodeProfileExportDataModel::SetCheckState(const QModelIndex& Index, int State) {
  if (Index.isValid()) {
    const CCodeProfileItem& Item = *GetItem(Index);
    _CheckStates.insert(Item.GetKey(), State);
    _DropAncestorStates(Item);
  }
  _SetChildStates(Index, State);
}

void CCodeProfileExportDataModel::_SetChildStates(const QModelIndex& Index, int State) {
  const int Rows = rowCount(Index);
  for (int Row = 0; Row < Rows; Row++) {
    const QModelIndex Child = index(Row, 0, Index);
    _CheckStates.insert(GetItem(Child)->GetKey(), State);
    _SetChildStates(Child, State);
  }
}

void CCodeProfileExportDataModel::SetItemCheckState(const CCodeProfileItem& Item, int State) {
  const std::function<void(const CCodeProfileItem&)> Store = [&](const CCodeProfileItem& i) {
    _CheckStates.insert(i.GetKey(), State);
    for (const CCodeProfileItem& Child : i.Children) {
      if (Child.IsReal()) Store(Child);
    }
  };
  Store(Item);
  _DropAncestorStates(Item);
}

// An ancestor keeps no state of its own once one of its items changed, so that it shows what
// its children give: a file checked whole and then one function unchecked shows partially
// checked, and the export names its checked functions rather than the whole file.
void CCodeProfileExportDataModel::_DropAncestorStates(const CCodeProfileItem& Item) {
  for (const CCodeProfileItem* p = Item.Parent; p != nullptr; p = p->Parent)
    _CheckStates.remove(p->GetKey());
}

void CCodeProfileExportDataModel::ClearCheckStates() {
  _CheckStates.clear();
}

int CCodeProfileExportDataModel::GetCheckedCount() const {
  int n = 0;
  for (int s : _CheckStates)
    n += s == CHECK_ON || s == CHECK_PARTIAL;
  return n;
}
