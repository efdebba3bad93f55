// CSysVarsEditor: a table of given system variables, one row each with its description, value,
// range, a reset button, display name and name. Choice values are picked from a drop-down,
// others typed into the cell. Every edit is stored and then performed with the resulting value
// as "Edit.SysVar" (project variables, ids below 42) or "Edit.Preference" (persistent
// preferences, with their shadow), so the rest of the program learns of it as of any command.
//
// GUI thread only.
#pragma once

#include <QList>
#include <QTableWidget>

#include "core/types.h"

class CComboBox;
class QPushButton;

class CSysVarsEditor : public QTableWidget {
  Q_OBJECT
public:
  enum : int { COL_DESCRIPTION, COL_VALUE, COL_RANGE, COL_RESET, COL_DISPLAY_NAME, COL_NAME };

  explicit CSysVarsEditor(QWidget* pParent = nullptr);
  ~CSysVarsEditor() override;

  void SetSysVars(const QList<I32>& aId);
  const QList<I32>& GetSysVars() const { return _aId; }

  CComboBox* GetDropDown() const { return _pDropDown; }
  bool IsDropDownOpen() const { return _DropDownOpen; }
  QPushButton* GetResetButton(int Row) const;

protected:
  void initViewItemOption(QStyleOptionViewItem* pOption) const override;

protected slots:
  void OnItemActivated(int Row, int Col);
  void OnItemTextChanged(QTableWidgetItem* pItem);
  void OnDropDownMenuRequested(QRect Rect, int ItemIndex);
  void OnCurrentItemChanged(int Row, int Col);
  void OnCellClicked(int Row, int Col);
  void OnResetButtonPressed();
  void OnActionResetTriggered(int Row);
  void OnComboBoxItemSelected(const QString& ItemText);

private:
  void Fill();
  void SetValueCellText(int Row, const QString& Text);
  I32 GetRowSysVarId(int Row) const;
  void EnableResetButton(int Row, bool Enabled);
  QTableWidgetItem* CreateValueItem(bool HasChoices);
  QWidget* CreateResetButton();
  void UpdateDropDownIcon(int Row, bool Current);
  bool _HasChoices(int Row) const;

  QList<I32> _aId;            // the variables shown, one per row
  bool _Updating = false;     // the table is filled or a Value cell written by the editor
  bool _DropDownOpen = false; // the drop-down list is open
  int _DropDownRow = -1;      // row of the drop-down; -1 none
  CComboBox* _pDropDown;      // hidden child of the table
  bool _IconUpdating = false; // a Value cell's icon is replaced
};
