// CRegisterSelectionDialog ("Select Registers"): check boxes over the first register window's
// item tree, for the registers a debug snapshot stores. The selection is kept program-wide in
// three lists (register ids, memory ranges, topmost checked keys), which static setters can
// also compute without showing the dialog.
#pragma once

#include <QDialog>
#include <QList>
#include <QModelIndex>
#include <QStringList>

#include <functional>

#include "core/qutil.h"

class QDialogButtonBox;
class QPushButton;
class CFilterHeaderView;
class CRegistersDataModel;
class CTreeView;

class CRegisterSelectionDialog : public QDialog {
  Q_OBJECT
public:
  // Result codes of the three buttons (their QDialogButtonBox values).
  enum : int { RESULT_OK = 1024, RESULT_SAVE = 2048, RESULT_CANCEL = 4194304 };
  enum : int { MAX_DEPTH = 100 }; // deepest row the walks handle, the root at 0

  explicit CRegisterSelectionDialog(QWidget* pParent = nullptr, Qt::WindowFlags Flags = {});
  ~CRegisterSelectionDialog() override;

  int ResultCode = -1; // -1 until a button ends the dialog

  // Copies of the stored selection.
  static QStringList GetSelectedKeys();
  static QList<int> GetSelectedRegisterIds();
  static QAddrRanges GetSelectedMemRanges();
  // Every probe register under the CPU groups, stored without showing the dialog. The marks
  // left in the tree are cleared first, so the lists hold exactly the default.
  static void SetDefaultSelection();
  // The rows the keys name (and everything below them), stored likewise after clearing.
  static void SetSelection(QStringList Keys);

  // The dialog model while the dialog shows or a setter runs; null otherwise.
  static CRegistersDataModel* GetModel();
  static CTreeView* GetView();
  CFilterHeaderView* GetFilterHeader() const { return _pHeader; }
  QDialogButtonBox* GetButtonBox() const { return _pButtons; }
  QPushButton* GetSaveButton() const { return _pSave; }

public slots:
  void OnButtonSaveToProjectClicked();
  void OnButtonCancelClicked();
  void OnButtonOkClicked();
  void OnActionSelectAllTriggered();
  void OnActionUnselectAllTriggered();
  void reject() override;

protected:
  void contextMenuEvent(QContextMenuEvent* pEvent) override;
  void showEvent(QShowEvent* pEvent) override;
  void hideEvent(QHideEvent* pEvent) override;

private:
  // Calls Fn for each row below Parent (column Column), depth first, while the row's depth is
  // at most MAX_DEPTH; Fn answers whether to descend into the row. Stops once Fn sets *pStop.
  static void _Walk(const QModelIndex& Parent, int Depth, int Column,
                    const std::function<bool(const QModelIndex&, bool*)>& Fn, bool* pStop);
  static void CreateModel();
  static void ReleaseModel();
  static void ClearSelection();
  static void ApplySelection(QStringList Keys);
  static void SelectProbeRegisters();
  static void _SetTopLevel(bool Checked);
  static QList<int> GetCheckedRegisterIds();
  static QAddrRanges GetCheckedMemRanges();
  static QStringList GetCheckedKeys();
  static void _StoreSelection();

  CFilterHeaderView* _pHeader = nullptr;
  QDialogButtonBox* _pButtons = nullptr;
  QPushButton* _pSave = nullptr;
};
