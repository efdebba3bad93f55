// CCallStackWindow: the "Call Stack" window. It shows the frames the session's view of the stop
// (CViewData) unwound, through CCallStackDataModel, one row per frame and the stop-reason row
// last; selecting a row selects the frame through the view. It starts, advances and selects
// nothing itself. GUI thread only.
#pragma once

#include "gui/framework/CModelViewWindow.h"

class QMenu;

class CCallStackDataModel;

class CCallStackWindow : public CModelViewWindow {
  Q_OBJECT
public:
  // Its rows show breakpoint marks: a breakpoint change repaints it.
  bool DrawsBreakpointMarks() override { return true; }
  explicit CCallStackWindow(QWidget* pParent = nullptr, int Flags = 0);
  ~CCallStackWindow() override;

  // Creates the window with that parent unless it exists; returns it.
  static CCallStackWindow* CreateInstance(QWidget* pParent);
  // The window, or null before it is created.
  static CCallStackWindow* GetInstance();

  CCallStackDataModel* GetCallStackModel() const { return _pModel; }
  // The next frame further out than StackPos whose source file exists; -1 when none.
  int FindNextFrameWithSource(int StackPos);
  // The context menu's entries (for the menu and its tests).
  void BuildContextMenu(QMenu* pMenu);
  // Sorts the rows for PREF_CALLSTACK_LAYOUT: frame 0 at the top (0) or at the bottom (1).
  void ApplyLayout();
  // Makes the frame the selected one and moves the view's current row to it.
  void SelectFrameRow(int StackPos);

  void Clear() override;
  void Update(U64 NewPC, U8 StatusPC) override;
  // Exports the whole stack of the halt: unwound first when the rows do not hold it yet.
  bool Export(QString FilePath, QString& OutErrorMsg) override;
  bool IsEmpty() override;
  bool IsFlat() override { return true; }
  void SetPreference(int SysVarID, I64 Value) override;
  void OnCallStackUnwinded() override;
  void OnVisibilityChanged(bool Visible) override;
  void OnCallFrameEvaluated(int StackPos, U32 Cnt, U64* paValues, U8* paStatus) override;
  void OnContextMenuRequested(QPoint Pos) override;
  void OnItemClicked(const QModelIndex& Index) override;
  void OnItemActivated(const QModelIndex& Index) override;
  void OnGuiInitComplete() override;
  void UpdateActions() override;
  QList<QAction*> GetContextMenuActions() override;

  void OnDeviceHaltDone(U64 NewPC, I32 HaltReason) override;
  void OnDeviceResetDone(U64 NewPC, I32 ResetMode) override;
  void OnDeviceStepped(U64 NewPC) override;
  void OnDeviceDisconnectDone() override;

  // The form's actions.
  QAction* pActionShowParamNames = nullptr;  // actionCallstackShowParamNames
  QAction* pActionShowParamValues = nullptr; // actionCallstackShowParamValues
  QAction* pActionShowParamTypes = nullptr;  // actionCallstackShowParamTypes
  QAction* pActionCurrFrameOnTop = nullptr;  // actionCallstackCurrFrameOnTop

signals:
  // The set of frames or frame 0's function changed, or the window was cleared.
  void CallStackChanged();

public slots:
  void OnFuncParamNamesToggled();
  void OnFuncParamValuesToggled();
  void OnFuncParamTypesToggled();
  void OnActionCurrFrameOnTopTriggered();
  void OnCallFrameUnwinded();
  void OnCallFrameSelected(int StackPos);
  void OnVertScrollBarRangeChanged(int Min, int Max);

private:
  bool _UnwindWholeStack();
  // A frame row of the model, or -1 (the stop-reason row, none).
  int _FrameRow(const QModelIndex& Index) const;

  CCallStackDataModel* _pModel = nullptr; // the data model, owned
};
