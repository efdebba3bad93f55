// CFilterHeaderView: the frame around a tree view that holds the view's header, two one-row bars
// and the rows one above the other, with the view's vertical scroll bar in its own frame beside
// them. The filter bar holds one editable cell per visible column with the column's filter text;
// the total-value bar shows the sum (or average) of each column's numbers over the top-level
// rows that pass the filters, "Total" in the first column. The bars follow the header's widths,
// order and horizontal scroll position; focus moves between the tree and the bars with Tab, Up
// and Down. Layout work is coalesced: signals set countdowns and flags that a 10 ms single-shot
// timer works off. CModelViewWindowFilterHeaderView is the one model-view windows use.
#pragma once

#include <QAction>
#include <QList>
#include <QScrollBar>
#include <QTableWidget>
#include <QWidget>

#include "gui/framework/CSortFilter.h"
#include "gui/widgets/CItemDelegate.h"

class CTimer;
class CWindow;
class QFrame;
class QScrollArea;
class QTreeView;

// The delegate of a bar's row: a darker grid, and an editor never larger than its cell.
class CFilterHeaderItemDelegate : public CItemDelegate {
  Q_OBJECT
public:
  explicit CFilterHeaderItemDelegate(QAbstractItemView* pView);
  void updateEditorGeometry(QWidget* pEditor, const QStyleOptionViewItem& Option,
                            const QModelIndex& Index) const override;
};

// The tree's vertical scroll bar when framed: it asks for no width of its own.
class CFilterHeaderViewVerticalScrollBar : public QScrollBar {
  Q_OBJECT
public:
  explicit CFilterHeaderViewVerticalScrollBar(QWidget* pParent = nullptr)
      : QScrollBar(Qt::Vertical, pParent) {}
  QSize sizeHint() const override;
};

// A table widget whose items place their decoration and elide their text as told.
class CTableIconPosWidget : public QTableWidget {
  Q_OBJECT
public:
  explicit CTableIconPosWidget(QWidget* pParent = nullptr) : QTableWidget(pParent) {}
  int DecorationPosition = 0; // QStyleOptionViewItem::Position
  int TextElideMode = 3;      // Qt::TextElideMode

protected:
  void initViewItemOption(QStyleOptionViewItem* pOption) const override;
};

class CFilterHeaderView : public QWidget {
  Q_OBJECT
public:
  explicit CFilterHeaderView(QWidget* pParent = nullptr,
                             const QList<QAction*>& ExtraActions = QList<QAction*>());
  ~CFilterHeaderView() override;

  // Takes the view, its header and its vertical scroll bar into the frames.
  void SetView(QTreeView* pView);
  QTreeView* GetView() const { return _pView; }
  // Re-applies the bar and header fonts and the heights that follow from them.
  void UpdateFonts();
  void UpdateFilterBarVisibility();
  void UpdateValueBarVisibility();
  // A negative bar column: the first with a filter, else 0.
  void EditFilterCell(int BarColumn);
  void EditTotalValueCell(int BarColumn);
  // "*" when the view's model is no CSortFilter; empty without a view.
  QString GetFilterText(int BarColumn);
  COLUMN_FILTER GetColumnFilter(int BarColumn);
  QString GetTotalValueText(int BarColumn);
  void ClearAllFilters();
  void UpdateFilterBar();
  void UpdateTotalValueBar();
  // The height the enabled bars take together.
  int GetBarsHeight() const;
  // The bars are made on first need: these make them.
  QTableWidget* GetFilterBar();
  QTableWidget* GetTotalValueBar();
  // Bar column of a logical column and back, through the header's visible sections.
  int GetLogicalColumn(int BarColumn) const;
  int GetBarColumn(int LogicalColumn) const;
  CTimer* GetTimer() const { return _pTimer; }

  bool FilterBarEnabled = false;     // the filter bar shows when set and the widget is visible
  bool TotalValueBarEnabled = false; // the same for the total-value bar

signals:
  // Before the filter of that logical column changes.
  void FilterEdited(int LogicalColumn);

public slots:
  virtual void OnFilterCellSelected();
  virtual void OnTotalValueCellSelected();

  void OnSectionLayoutChanged();
  void OnSectionCountChanged();
  void OnSectionVisibilityChanged(int LogicalIdx, bool Visible);
  void OnHScrollBarValueChanged(int Value);
  void OnHScrollBarRangeChanged();
  void OnVScrollBarRangeChanged();
  void OnFilterCellEditorClosed(QWidget* pEditor, QAbstractItemDelegate::EndEditHint Hint);
  void OnFilterCellClicked(int Row, int Column);
  void OnTotalValueBarCellClicked(int Row, int Column);
  bool OnTreeViewKeyPressed(QKeyEvent* pEvent);
  bool OnFilterBarKeyPressed(QKeyEvent* pEvent);
  void OnFilterBarTextChanged(QString Text);
  void OnFilterBarEditingFinished();
  bool OnTotalValueBarKeyPressed(QKeyEvent* pEvent);
  void OnDataModelReset();
  void OnTimerTimeout();
  void OnActionClearAllFiltersTriggered();
  void OnActionSetFilterTriggered();
  void OnDataModelAssigned(QAbstractItemModel* pModel);
  void OnTableDataChanged();

protected:
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
  void resizeEvent(QResizeEvent* pEvent) override;

  QTreeView* _pView = nullptr; // the framed tree view

private:
  void _BuildForm();
  void _MakeBars();
  QTableWidget* _NewBar(const char* sName, CItemDelegate* pDelegate);
  void _SetUpBar(QTableWidget* pBar, int FontID, int ExtraHeight);
  void _SetColumnCount();
  void _SyncColumnWidths();
  void _AdjustScrollBarFrame();
  void _OpenFilterDialog();
  void _ApplyFilterText(int BarColumn, QString Text);
  void _ApplyFilter(int BarColumn, const COLUMN_FILTER& Filter);
  void _AfterFilterChange();
  void _StartTimer();
  CSortFilter* _Proxy() const;
  QString _TotalText(int BarColumn, int Logical, QTableWidgetItem* pItem);

  CTimer* _pTimer;                             // 10 ms single shot: the deferred steps
  CFilterHeaderItemDelegate* _pFilterDelegate; // of the filter bar's row; null until made
  CFilterHeaderItemDelegate* _pTotalDelegate;  // of the total-value bar's row; null until made
  QFrame* _pHeaderFrame;                       // "frameTableHeader": the view's header
  QFrame* _pBarsFrame;                         // "frameFilterBar": the scroll area of the bars
  QScrollArea* _pScrollArea;                   // "scrollAreaFilterBar"; null until made
  QTableWidget* _pFilterBar;                   // "filterBarWidget"; null until made (_MakeBars)
  QTableWidget* _pTotalValueBar;               // "totalValueBarWidget"; null until made
  QFrame* _pViewFrame;                         // "frameTableView": the view
  QFrame* _pScrollBarFrame;                    // "frameVerticalScrollBar"
  int _FilterColumn = -1;                      // logical column the dialog edits
  bool _Updating = false;                      // bar texts being rewritten
  bool _DialogPending = false;                 // open the filter dialog at the next tick
  bool _Submitted = false;                     // an editor closed with Return and a text
  bool _Reverted = false;                      // an editor closed with Escape
  bool _TotalsPending = false;                 // recompute the totals at the next tick
  int _RelayoutCountdown = 0;                  // ticks that still resize and refill the bars
  int _ScrollBarCountdown = 0;                 // ticks that still adjust the scroll bar frame
  QList<QAction*> _ExtraActions;               // appended to the bar editors' context menus
};

class CModelViewWindowFilterHeaderView : public CFilterHeaderView {
  Q_OBJECT
public:
  CModelViewWindowFilterHeaderView(CWindow* pWindow,
                                   const QList<QAction*>& ExtraActions = QList<QAction*>());
  CWindow* GetWindow() const { return _pWindow; }

public slots:
  void OnFilterCellSelected() override;
  void OnTotalValueCellSelected() override;

private:
  void _SelectColumn(QTableWidget* pBar);

  CWindow* _pWindow; // the window framed, also the parent
};
