// CTreeView: the tree view of every list and tree window. Expansion is the view's own: the base
// view never expands by itself, every expand or collapse is announced first (listeners may veto
// it) and recorded in the model (role 49). Item tool tips go through the shared rich tool tip.
// Beside the class: free helpers on any tree view (visible rows, top-level expansion, current
// row, resorting) and the colour rules of table items.
#pragma once

#include <QList>
#include <QModelIndex>
#include <QTreeView>

class CComboBox;
class CTableHeader;

class CTreeView : public QTreeView {
  Q_OBJECT
public:
  explicit CTreeView(QWidget* pParent = nullptr, bool Sortable = true);
  ~CTreeView() override;

  CTableHeader* GetTableHeader() const;
  QModelIndex GetEditIndex() const { return _EditIndex; }
  bool IsEditing() const { return _Editing; }
  int GetDropRow() const { return _DropRow; }
  // Drop row = the index's row when it is top-level, else -1.
  void SetDropRow(const QModelIndex& Index);
  // Opens the cell's role-59 list right-aligned in the cell; nothing for an empty list.
  void ShowDropDown(const QModelIndex& Index);
  QModelIndex GetDropDownIndex() const { return _DropDownIndex; }
  CComboBox* GetDropDownBox() const { return _pDropDownBox; }

signals:
  void AboutToExpand(const QModelIndex& Index, bool& Continue);
  void AboutToCollapse(const QModelIndex& Index, bool& Continue);
  void ModelAssigned(QAbstractItemModel* pModel);
  void DropDownItemSelected(const QModelIndex& Index, int ItemIdx, const QString& ItemText);

public slots:
  void setModel(QAbstractItemModel* pModel) override;
  void expand(const QModelIndex& Index);
  void collapse(const QModelIndex& Index);
  bool edit(const QModelIndex& Index, EditTrigger Trigger, QEvent* pEvent) override;

protected slots:
  void OnDropDownIndexChanged(int Index);

protected:
  void keyPressEvent(QKeyEvent* pEvent) override;
  bool viewportEvent(QEvent* pEvent) override;
  void closeEditor(QWidget* pEditor, QAbstractItemDelegate::EndEditHint Hint) override;
  void editorDestroyed(QObject* pEditor) override;
  void updateGeometries() override;
  void drawBranches(QPainter* pPainter, const QRect& Rect, const QModelIndex& Index) const override;

private:
  bool _IsInBranchArea(const QModelIndex& Index, const QPoint& Pos) const;
  void _Toggle(const QModelIndex& Index);
  bool _ShowToolTip(QEvent* pEvent);
  bool _OnMousePress(QMouseEvent* pEvent);
  bool _OnMouseRelease(QMouseEvent* pEvent);
  void _ToggleCheck(const QModelIndex& Index);

  int _DropRow = -1;                  // top-level row a drag points at, -1 none
  bool _Editing = false;              // an inline editor is open
  QModelIndex _EditIndex;             // the cell being edited, invalid when none
  QModelIndex _DropDownIndex;         // the cell whose drop-down list was last opened
  CComboBox* _pDropDownBox = nullptr; // created on first use, child of the view
};

// Expands every top-level row (column 0) that is no entry row, through the view's slot.
void ExpandTopLevelItems(QTreeView* pView);
// Sets (2) or clears (0) the check state of column 1 of every top-level row but entry rows.
void SetTopLevelCheckStates(QTreeView* pView, bool Set);
// The expand box that the branch area of a row of that rectangle shows.
QRect GetExpandBoxRect(const QRect& BranchRect);
// The first header section in logical order whose viewport position is 0 or more; -1 if none.
int GetFirstVisibleColumn(QTreeView* pView);
// All rows reachable through expanded parents, in display order, in the given column.
QList<QModelIndex> GetAllRowIndexes(QTreeView* pView, int Column);
// The rows whose visual rectangle meets the viewport, in display order; Column -1 takes the
// first visible column.
QList<QModelIndex> GetVisibleRowIndexes(QTreeView* pView, int Column);
// Every row of the view from its first to its last, in the first visible column.
QList<QModelIndex> CollectVisibleIndexes(QTreeView* pView);
QModelIndex GetTopLevelAncestor(const QModelIndex& Index);
QModelIndex GetTopLevelIndex(QTreeView* pView, int Row);
QModelIndex GetCurrentIndexInColumn(QTreeView* pView, int Column);
bool IsInCurrentRow(QTreeView* pView, const QModelIndex& Index);
bool IsTreeSortable(QTreeView* pView);
// Ascending 1, descending 0, -1 keeps the order; a section out of range keeps the section.
void ResortTreeView(QTreeView* pView, int Section, int Ascending);
// The change-level colour of role 36; a transparent one is replaced by the fallback.
QColor GetItemStateColor(const QModelIndex& Index, const QColor& Fallback, bool Text);
QColor GetItemBackgroundColor(QTreeView* pView, const QModelIndex& Index);
QColor GetItemTextColor(QTreeView* pView, const QModelIndex& Index);
