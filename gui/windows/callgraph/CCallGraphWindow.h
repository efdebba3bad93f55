// CCallGraphWindow: the "Call Graph" window, a tree over CCallGraphDataModel. It builds the
// program's static call graph through the ELF parser with callbacks into the core support's
// instruction information when first shown with a program, and again when the program, the
// instruction information or a grouping option changes. GUI thread only.
#pragma once

#include "gui/framework/CModelViewWindow.h"

class QMenu;
class CCallGraphDataModel;
struct CCallGraphItem;

class CCallGraphWindow : public CModelViewWindow {
  Q_OBJECT
public:
  // Its rows show breakpoint marks: a breakpoint change repaints it.
  bool DrawsBreakpointMarks() override { return true; }
  explicit CCallGraphWindow(QWidget* pParent = nullptr, int Flags = 0);
  ~CCallGraphWindow() override;

  CCallGraphDataModel* GetCallGraphModel() const { return _pModel; }
  // Selects, expands and centres the function the text names (Show.CallGraph); a name that
  // leads nowhere changes nothing.
  Q_INVOKABLE void ShowFunction(QString FuncName);
  // Expands the items along a path of graph rows; the last becomes current with Select.
  void ExpandPath(const QList<int>& Rows, bool Select);
  // The paths of graph rows to every expanded item below the index, deepest first.
  void CollectExpandedPaths(const QModelIndex& Index, int Level, QList<QList<int>>* pPaths);
  // The item of the view's current index, or null.
  CCallGraphItem* GetCurrentItem();
  // The context menu's entries (for the menu and its tests).
  void BuildContextMenu(QMenu* pMenu);

  void BackupState() override;
  void Clear() override;
  void Init() override;
  void RestoreState(VIEW_STATE_ELEM_FLAGS Flags = VSE_RESTORE_ALL) override;
  void Update(U64, U8) override {}
  void SetPreference(int SysVarID, I64 Value) override;
  QString GetEmptyWindowText(DEBUG_STATES State) override;
  bool IsEmpty() override;
  void OnInstCacheUpdated() override;
  void OnContextMenuRequested(QPoint TablePos) override;
  void UpdateActions() override;
  void OnItemExpanded(const QModelIndex& Index) override;
  void OnMousePress(QMouseEvent* pEvent) override;
  void OnItemClicked(const QModelIndex& Index) override;
  void OnItemActivated(const QModelIndex& Index) override;
  void OnGuiInitComplete() override;
  QList<QAction*> GetContextMenuActions() override;

  // The form's actions.
  QAction* pActionShowCallSite = nullptr; // actionCallGraphShowCallSite
  QAction* pActionShowImpl = nullptr;     // actionCallGraphShowImpl
  QAction* pActionGroupCallees = nullptr; // actionCallGraphGroupCallees
  QAction* pActionShowMaxPath = nullptr;  // actionCallGraphShowMaxPath
  QAction* pActionGroupByRoots = nullptr; // actionCallGraphGroupByRootFuncs

public slots:
  void OnActionShowCallSiteTriggered();
  void OnActionShowImplementationTriggered();
  void OnActionShowStackUsagePathTriggered();
  void OnActionGroupCalleesTriggered();
  void OnActionViewModeTriggered();

protected:
  void CatchUpHidden() override;

private:
  void _Rebuild(bool KeepState);
  // Shows the item's source, or its disassembly without a location.
  void _ShowImplementation(const CCallGraphItem* p);

  CCallGraphDataModel* _pModel = nullptr; // owned
};
