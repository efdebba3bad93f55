// CRegisterProxyModel: the register tree between the data model and a view. In filter mode it
// hides the rows whose keys (qualified names) are listed, with their subtrees; in selection
// mode it shows only the listed registers, their fields and the groups above them, in the
// order of the list.
#pragma once

#include <QStringList>

#include "gui/framework/CSortFilter.h"

class CRegistersDataModel;

class CRegisterProxyModel : public CSortFilter {
  Q_OBJECT
public:
  CRegisterProxyModel(QAbstractItemView* pView, CRegistersDataModel* pSource);

  // The keys without duplicates; in selection mode every key's parent keys are added.
  void SetItems(const QStringList& Keys, bool SelectionMode);
  QStringList GetItems() const { return _Keys; }
  bool IsSelectionMode() const { return _SelectionMode; }

  QVariant data(const QModelIndex& Index, int Role) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;

protected:
  bool filterAcceptsRow(int SourceRow, const QModelIndex& SourceParent) const override;
  bool lessThan(const QModelIndex& Left, const QModelIndex& Right) const override;

private:
  U32 _KindOf(const QModelIndex& SourceIndex) const;

  QStringList _Keys;           // keys of the rows hidden, or shown in selection mode
  bool _SelectionMode = false; // false: filter mode
};
