// CFunctionsWindow: the "Functions" window, a sortable list of the program's functions over
// CFunctionsDataModel with their inline expansions as children. A click announces the function,
// its source line or instruction; a double click opens its source or disassembly. GUI thread
// only.
#pragma once

#include "gui/framework/CModelViewWindow.h"

class QMenu;
class CFunctionsDataModel;

class CFunctionsWindow : public CModelViewWindow {
  Q_OBJECT
public:
  // Its rows show breakpoint marks: a breakpoint change repaints it.
  bool DrawsBreakpointMarks() override { return true; }
  explicit CFunctionsWindow(QWidget* pParent = nullptr, int Flags = 0);
  ~CFunctionsWindow() override;

  CFunctionsDataModel* GetFunctionsModel() const { return _pModel; }
  // The context menu's entries (for the menu and its tests).
  void BuildContextMenu(QMenu* pMenu);

  void Init() override;
  void SetPreference(int SysVarID, I64 Value) override;
  void SetSrcLanguage(ELF_SRC_LANG Lang) override;
  QString GetEmptyWindowText(DEBUG_STATES State) override;
  void OnInstCacheUpdated() override;
  void OnContextMenuRequested(QPoint TablePos) override;
  bool IsFlat() override;
  void OnItemClicked(const QModelIndex& Index) override;
  void OnItemActivated(const QModelIndex& Index) override;
  void OnGuiInitComplete() override;
  QList<QAction*> GetContextMenuActions() override;

public slots:
  void OnActionShowSourceTriggered();

private:
  CFunctionsDataModel* _pModel = nullptr; // owned
};
