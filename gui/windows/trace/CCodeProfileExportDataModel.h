// CCodeProfileExportDataModel: the model of the code profile export dialog's tree. It is the
// code profile model grouped by files, shown two levels deep (files and placeholders, then
// their functions), with a check box in the name column whose state is kept by item key, so
// that a rebuild of the tree keeps what the user checked. GUI thread only.
#pragma once

#include <QHash>
#include <functional>

#include "gui/windows/trace/CCodeProfileDataModel.h"

class CCodeProfileExportDataModel : public CCodeProfileDataModel {
  Q_OBJECT
public:
  explicit CCodeProfileExportDataModel(QAbstractItemView* pView = nullptr);
  ~CCodeProfileExportDataModel() override;

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;

  // 0 unchecked, 1 partially checked, 2 checked: the item's own stored state, else what its
  // children's stored states give.
  int GetCheckState(const CCodeProfileItem& Item) const;
  // Stores the state for the index's item and every child index the view shows (the invalid
  // index: every top-level item and its children).
  void SetCheckState(const QModelIndex& Index, int State);
  // Stores the state for the item and all its real descendants.
  void SetItemCheckState(const CCodeProfileItem& Item, int State);
  void ClearCheckStates();
  // Stored states that are checked or partially checked.
  int GetCheckedCount() const;

private:
  void _SetChildStates(const QModelIndex& Index, int State);
  void _DropAncestorStates(const CCodeProfileItem& Item);

  QHash<U32, int> _CheckStates; // item key -> 0 or 2
};
