// CRegisterFilterDialog ("Display Registers"): check boxes for the groups and peripherals of
// the register tree; on OK the keys of the topmost unchecked entries become the register
// proxy's list, so those rows and everything below them are hidden.
#pragma once

#include <QDialog>
#include <QMap>
#include <QModelIndex>

class QDialogButtonBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class CRegisterProxyModel;

class CRegisterFilterDialog : public QDialog {
  Q_OBJECT
public:
  explicit CRegisterFilterDialog(QWidget* pParent = nullptr, Qt::WindowFlags Flags = {});

  void SetProxyModel(CRegisterProxyModel* pProxy);
  QListWidget* GetListWidget() const { return _pList; }
  QDialogButtonBox* GetButtonBox() const { return _pButtons; }

public slots:
  void accept() override;
  void OnActionSelectAllTriggered();
  void OnActionUnselectAllTriggered();
  void OnItemChanged(QListWidgetItem* pItem);

protected:
  void contextMenuEvent(QContextMenuEvent* pEvent) override;

private:
  void _FillList(const QModelIndex& Parent, int* pCounter);
  void _AddListItem(const QModelIndex& Index, int Level);
  QListWidgetItem* _Entry(const QModelIndex& Index) const;
  void _SetCheckState(QListWidgetItem* pItem, Qt::CheckState State);
  void _SetCheckStateDeep(const QModelIndex& Index, Qt::CheckState State);
  Qt::CheckState _UpdateParentStates(const QModelIndex& Index);
  void _CollectUnchecked(const QModelIndex& Index, QStringList* pKeys) const;
  void _SetAll(Qt::CheckState State);
  QSize _GetGridSize() const;

  QLabel* _pLabel = nullptr;
  QListWidget* _pList = nullptr;
  QDialogButtonBox* _pButtons = nullptr;
  CRegisterProxyModel* _pProxy = nullptr; // not owned
  QMap<QModelIndex, int> _Entries;        // source row -> row of its entry
  QAbstractItemModel* _pSource = nullptr; // the proxy's source model
};
