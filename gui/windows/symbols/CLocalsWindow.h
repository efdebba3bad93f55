// CLocalsWindow: the "Local Data" window: the local variables and parameters of the function
// of the selected call frame, as a tree of values. The rows follow the call stack: a finished
// unwind and a frame selection rebuild them (a new function resets the tree keeping the view
// state; the same function keeps its expanded rows). In auto mode the globals the function's
// source text names follow the locals. It also reads the parameters of any frame for the call
// stack window. One instance, made on first use.
#pragma once

#include "elf/elfp_handle.h"
#include "gui/windows/symbols/CSymbolsWindow.h"

class CPopupMenu;

class CLocalsWindow : public CSymbolsWindow {
  Q_OBJECT
public:
  explicit CLocalsWindow(QWidget* pParent = nullptr, Qt::WindowFlags Flags = {});
  ~CLocalsWindow() override;
  // The window, made with that parent unless it exists.
  static CLocalsWindow* GetInstance(QWidget* pParent = nullptr);
  static CLocalsWindow* GetIfCreated();

  // Shows frame FrameIdx of the displayed call stack.
  void UpdateFrame(int FrameIdx);
  // The root symbols of a function at a PC: its locals (block locals outside the PC left
  // out), "this" last, then in auto mode the globals its text names.
  QList<CSymbol> GetFrameSymbols(U64 PC, ELF_SYM_HANDLE hFunc, bool AutoMode);
  // The formal parameters of frame FrameIdx with their values read now: their count; 0 for
  // a prototyped function without parameters; -1 when unknown.
  int GetFrameParams(int FrameIdx, QList<CSymbol>& Params);
  QString GetFrameLabel();
  void UpdateTitle();
  // The context menu's entries for the current item (for the menu and its tests).
  void BuildContextMenu(CPopupMenu* pMenu);

  void Clear() override;
  bool IsEmpty() override;
  void SetPreference(int SysVarID, I64 Value) override;
  QString GetEmptyWindowText(DEBUG_STATES State) override;
  void OnUpdateTimerTimeout() override;
  void OnCallFrameEvaluated(int StackPos, U32 Cnt, U64* paValues, U8* paStatus) override;
  void OnCallStackUnwinded() override;
  void OnContextMenuRequested(QPoint TablePos) override;
  void OnDeviceDisconnectDone() override;

  U64 LastPC = ~0ull;          // PC of the frame shown last; all ones none
  ELF_SYM_HANDLE LastFunc = 0; // function of that frame; 0 none
  bool AutoMode = false;       // the globals the function names follow its locals

public slots:
  void OnActionAutoModeTriggered();

private:
};
