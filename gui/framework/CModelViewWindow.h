// CModelViewWindow: the window of every list and tree window. It binds a CTreeView with its
// table header, a data model derived from CTableModel, a CSortFilter proxy between them and a
// filter header that frames the view, and owns the refresh cycle of the visible items: values
// are read lazily, only for rows inside the viewport, 10 ms after anything asks for an update
// (requests within that time give one pass), and again 1000 ms after the last scroll for reads
// that never came back. Nothing is requested while a step job is queued on the device.
//
// A subclass creates its view, then calls SetTreeView(view, true) and SetDataModel(model, proxy
// or null). The virtual interface is the slot list below, in a fixed order (callers invoke slots
// by name). GUI thread only.
#pragma once

#include <optional>

#include <QAbstractItemView>
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QPoint>
#include <QRect>

#include "gui/framework/CWindow.h"

class CFilterHeaderView;
class CSortFilter;
class CTableModel;
class CTreeView;
class QDrag;
class QFile;
class QHeaderView;
class QKeyEvent;
class QMouseEvent;

// A saved view state (column sizes, expansion, scroll positions, sort, current item).
struct VIEW_STATE;

class CModelViewWindow : public CWindow {
  Q_OBJECT
  friend struct MODELVIEW_PEEK;

public:
  // The "ModelViewWindow" form: the window's own actions.
  struct MV_FORM {
    QAction* pExpandAll;           // actionExpandAll
    QAction* pCollapseAll;         // actionCollapseAll
    QAction* pDisplayAsBinary;     // actionDisplayAsBinary, data 2
    QAction* pDisplayAsDec;        // actionDisplayAsDec, data 10
    QAction* pDisplayAsDefault;    // actionDisplayAsDefault, data 0
    QAction* pDisplayAsHex;        // actionDisplayAsHex, data 16
    QAction* pDisplayAsChar;       // actionDisplayAsChar, data 8
    QAction* pRefreshItem;         // actionRefreshItem
    QAction* pRefreshAll;          // actionRefreshAll
    QAction* pToggleFilterBar;     // actionToggleFilterBar
    QAction* pToggleTotalValueBar; // actionToggleTotalValueBar
  };

  CModelViewWindow(QWidget* pParent = nullptr, const QString& Name = QString(), int Flags = 0);
  ~CModelViewWindow() override;

  // Queries and helpers for subclasses.
  QModelIndex GetCurrentIndex(int Column = -1);
  bool IsItemExpanded(const QModelIndex& Index);
  QModelIndex GetModelIndexAt(const QPoint& Pos);
  int GetVisibleColumnCount();
  int GetVisibleRowCapacity();
  QRect GetViewportRect();
  QRect GetHeaderRect();
  bool IsAllExpanded();
  bool IsAllCollapsed();
  QByteArray SaveHeaderState();
  bool HasStateBackup() const;
  // The view index a saved path of rows leads to (Column -1: the current index's column).
  QModelIndex FindByRowPath(int Column, const QList<int>& Path);
  // A sub-menu "Displa&y As" with the item display-format actions; nothing for a null menu.
  void AddDisplayAsMenu(QMenu* pMenu);
  // Expand All and Collapse All where they apply; nothing for a null menu.
  void AddExpandActions(QMenu* pMenu);
  // The non-null entries of GetContextMenuActions; nothing for a null menu.
  void AddContextMenuActions(QMenu* pMenu);
  // Shows a context menu at a position of the view's viewport, with the program-wide popup
  // marker set while it is open; nothing for an empty menu.
  void ExecViewportMenu(QMenu* pMenu, QPoint ViewportPos);
  // Separators of the window's pool: each menu build starts with the first and takes the next
  // for every further separator, so no separator stands twice in one menu.
  QAction* FirstMenuSeparator();
  QAction* NextMenuSeparator();

  CTreeView* GetTreeView() const { return _pView; }
  CTableModel* GetDataModel() const { return _pDataModel; }
  CSortFilter* GetProxy() const { return _pProxy; }
  QHeaderView* GetHeader() const { return _pHeader; }
  CFilterHeaderView* GetFilterHeader() const { return _pFilterHeader; }
  int GetRowHeight() const { return _RowHeight; }

  // Overridden window operations.
  void ApplyEditFocus() override;
  void BackupState() override;
  void Clear() override;
  void ClearStateBackup() override;
  void CollapseAll() override;
  bool Export(QString FilePath, QString& OutErrorMsg) override;
  void ExpandAll() override;
  void Repaint() override;
  void RestoreState(VIEW_STATE_ELEM_FLAGS DoNotRestoreFlags = VSE_RESTORE_ALL) override;
  void SetFont(int FontID, QFont& Font) override;
  void SetPreference(int SysVarID, I64 Value) override;
  void ShowContextMenu(QPoint Pos) override;
  void SetSrcLanguage(ELF_SRC_LANG Lang) override;
  void SetEnabled(bool Enabled) override;
  void SetActive(bool Active) override;
  void ScrollToTop() override;
  void ScrollToBottom() override;
  void ScrollBy(int dx, int dy) override;
  void UnselectAll() override;
  void Update(U64 NewPC, U8 StatusPC) override;
  QPoint GetContextMenuPos(QContextMenuEvent* pEvent) override;
  bool IsEmpty() override;
  void OnCallFrameEvaluated(int StackPos, U32 Cnt, U64* paValues, U8* paStatus) override;
  void OnPluginReconfigured(QString FilePath, PLUGIN_TYPES Type) override;
  void OnProgramFileOpened(QString FilePath) override;
  void UpdateActions() override;
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

  // Device events.
  void OnDeviceDisconnectDone() override;
  void OnDeviceResumeDone(I32 ResumeMode) override;
  void OnDeviceHaltDone(U64 NewPC, I32 HaltReason) override;
  void OnDeviceResetDone(U64 NewPC, I32 ResetMode) override;
  void OnDeviceStepped(U64 NewPC) override;
  void OnDeviceSetExecStateDone(U64 PC, U8 StatusPC, U64 SP, U8 StatusSP) override;
  void OnDeviceWriteAccess(bool Write) override;

  // The virtual interface, in its fixed order (after CWindow's). A view index is one of the
  // proxy, a model index one of the data model.
public slots:
  virtual void InitActions();
  virtual void ClearCurrentIndex();
  virtual void ScrollTo(const QModelIndex& Index,
                        QAbstractItemView::ScrollHint Hint = QAbstractItemView::EnsureVisible);
  virtual void AddItem(QString Text) { Q_UNUSED(Text); }
  virtual void AddContextMenuItems(QPoint Pos, QMenu* pMenu);
  virtual QDrag* CreateDrag(const QModelIndex& Index);
  virtual void EditItem(const QModelIndex& Index, QString Text) {
    Q_UNUSED(Index);
    Q_UNUSED(Text);
  }
  virtual void ExpandItem(const QModelIndex& Index);
  virtual void ExpandAllItems();
  virtual void InsertItem(QString Text, int Row);
  virtual void InvalidateItemStates();
  virtual QModelIndex MapToModel(const QModelIndex& Index);
  virtual QModelIndex MapToView(const QModelIndex& Index);
  virtual void RemoveItem(QString Text) { Q_UNUSED(Text); }
  virtual void ResizeColumnToContents(int Col);
  virtual void ResetValueHistory();
  void UpdateViewport() override;
  virtual void RestoreStateKeepExpansion();
  virtual bool RestoreHeaderState(QByteArray State);
  virtual void ShowFilterBar(bool Show);
  virtual void ShowValueBar(bool Show);
  virtual void SetTreeView(CTreeView* pView, bool CreateFilterHeader);
  virtual void SetDataModel(CTableModel* pModel, CSortFilter* pProxy);
  virtual void SetFilterHeader(CFilterHeaderView* pHeader);
  virtual void EditColumnFilter(int Col);
  virtual void SetSyntaxColoring(bool On);
  virtual void SetColumnVisible(int Col, bool Visible, bool Adjust);
  virtual void SetColumnAvailable(int Col, bool Available);
  virtual void SetColumnEditable(int Col, bool Editable);
  virtual void SetGridLines(bool Horizontal, bool Vertical);
  virtual void SelectRow(int Row);
  virtual void SetCurrentIndex(const QModelIndex& Index);
  virtual void UpdateVisibleItems();
  virtual void Reload();
  virtual void AdjustColumnWidths();
  virtual bool IsFlat() { return false; }
  virtual int GetColumnCount();
  virtual int GetRowCount(bool IncludeAddRow);
  virtual QVariant GetItemDisplayFormat(const QModelIndex& Index);
  virtual QModelIndex FindItem(QString Text, Qt::CaseSensitivity Cs);

  virtual void OnActionExpandAllTriggered();
  virtual void OnActionCollapseAllTriggered();
  virtual void OnActionRefreshItemTriggered() {}
  virtual void OnActionRefreshAllTriggered() {}
  virtual void OnActionToggleFilterBarTriggered();
  virtual void OnActionToggleValueBarTriggered();
  virtual void OnItemDisplayFormatActTriggered();
  virtual void OnWatchdogTimerTimeout();
  virtual void OnUpdateTimerTimeout();
  virtual void OnItemAboutToExpand(const QModelIndex& Index, bool& Continue) {
    Q_UNUSED(Index);
    Q_UNUSED(Continue);
  }
  virtual void OnItemAboutToCollapse(const QModelIndex& Index, bool& Continue) {
    Q_UNUSED(Index);
    Q_UNUSED(Continue);
  }
  virtual void OnItemExpanded(const QModelIndex& Index);
  virtual void OnItemCollapsed(const QModelIndex& Index);
  virtual void OnScrollBarValueChanged();
  virtual void OnSortIndicatorChanged(int Col, Qt::SortOrder SortOrder) {
    Q_UNUSED(Col);
    Q_UNUSED(SortOrder);
  }
  virtual void OnColumnResized(int LogicCol);
  virtual void OnDataChanged(const QModelIndex& TopLeft, const QModelIndex& BottomRight);
  virtual void OnSelectionChanged(const QModelIndex& Current, const QModelIndex& Previous);
  void OnContentChanged() override;
  void OnDisplayFormatChanged(int DisplayFormat) override;
  virtual void OnTableHeaderColDivDblClick(int LogicCol);
  virtual void OnHeaderMenuActionTriggered();
  virtual void OnHeaderContextMenuRequested(QPoint HeaderPos);
  virtual void OnHeaderContextMenuRequested(QPoint HeaderPos,
                                            QList<QAction*> AdditionalContextMenuActions);
  virtual void OnDropDownItemSelected(const QModelIndex& VisualIndex, int ItemIdx,
                                      QString ItemText);
  virtual void OnKeyPressed(QKeyEvent* pEvent);
  virtual void ExpandCurrentItem();
  virtual void CollapseCurrentItem();
  virtual void OnMouseMove(QMouseEvent* pEvent);
  virtual void OnMousePress(QMouseEvent* pEvent);
  virtual void OnMouseDoubleClick(QMouseEvent* pEvent);
  virtual void OnItemClicked(const QModelIndex& Index);
  virtual void OnItemDoubleClicked(const QModelIndex& Index);
  virtual void OnItemActivated(const QModelIndex& Index) { Q_UNUSED(Index); }
  virtual QList<QAction*> GetContextMenuActions();
  void OnFocusChanged(bool HasFocus) override;
  void OnFlagChanged(WINDOW_FLAGS Flags, bool Value) override;
  void OnVisibilityChanged(bool Visible) override;
  void OnSizeChanged(int w, int h) override;

protected:
  // A rebuild of the rows the window left out while hidden: it runs when the window is shown
  // again and before the window is read whole (an export), so that a hidden window never gives
  // the rows of an earlier program or layout.
  void PassOverRebuild() { _RebuildPassedOver = true; }
  bool TakePassedOverRebuild();
  // Brings what the window left alone while hidden up to date; by default the rebuild passed
  // over, keeping the view's state. A window whose rows follow more than its program extends it.
  virtual void CatchUpHidden();

  MV_FORM _MvForm;

private:
  void _BuildForm();
  void _ConnectAll();
  QList<QAction*> _ItemFormatActions() const;
  bool _IsStepQueued() const;
  void _CountChangeAges(int Counts);
  QAction* _PoolSeparator();
  int _GetHeaderTextWidth(int Col);
  int _GetDecorationWidth(const QModelIndex& Index);
  QList<int> _VisibleColumnsInOrder();
  QString _ExportLine(const QModelIndex& Row, const QList<int>& Columns);
  QString _ExportHead(QAbstractItemModel* pModel, const QList<int>& Columns);
  bool _WriteExportLine(QFile& File, const QString& Line);
  // Logs the export failure and gives its text.
  QString _LogExportFailure(const QString& Detail);

  CFilterHeaderView* _pFilterHeader = nullptr; // the frame above the tree's header; central
  QHeaderView* _pHeader = nullptr;             // the tree view's header
  CTreeView* _pView = nullptr;                 // the tree view
  CTableModel* _pDataModel = nullptr;          // the window's model
  CSortFilter* _pProxy = nullptr;              // the proxy between model and view
  CTimer* _pUpdateTimer = nullptr;             // 10 ms single shot: the update pass
  std::optional<I64> _LastPassMs;              // clock time the update timer last ran a pass
  CTimer* _pWatchdogTimer = nullptr;           // 1000 ms single shot after the last scroll
  int _SeparatorIndex = 0;                     // position in the separator pool
  QList<QAction*> _SeparatorPool;              // reusable separator actions, owned
  QMap<int, VIEW_STATE*> _StateBackups;        // view-state backup, key 0 only
  int _LastInputKind = -1;                     // -1 mouse or consumed, 0 arrow key, 1 other key
  QPoint _PressPos;                            // viewport position of the last mouse press
  int _RowHeight;                              // uniform height of one tree row
  int _Indentation = 14;                       // tree indentation of non-flat contents
  bool _RebuildPassedOver = false;             // PassOverRebuild since the last rebuild
};
