// CGlobalsWindow: the "Global Data" window: every global variable of the loaded program as a
// tree of values, one row per address (a variable several units declare once), constants once
// per name, nothing without an address or at address 0. It also finds the globals a
// function's source text names, for the locals window's auto mode. One instance, made on first
// use.
#pragma once

#include "elf/elfp_handle.h"
#include "gui/windows/symbols/CSymbolsWindow.h"

class CPopupMenu;

class CGlobalsWindow : public CSymbolsWindow {
  Q_OBJECT
public:
  explicit CGlobalsWindow(QWidget* pParent = nullptr, Qt::WindowFlags Flags = {});
  ~CGlobalsWindow() override;
  static CGlobalsWindow* GetInstance(QWidget* pParent = nullptr);
  static CGlobalsWindow* GetIfCreated();

  // The globals whose names occur as whole words in the function's source text, in the order
  // of the global list.
  static QList<ELF_SYM_HANDLE> GetReferencedGlobals(ELF_SYM_HANDLE hFunc);
  // The globals the window lists (also without a window).
  static QList<CSymbol> GetGlobalSymbols();
  void BuildContextMenu(CPopupMenu* pMenu);

  void Init() override;
  bool IsEmpty() override;
  // A window not shown since the program image was loaded lists its globals first.
  void ExpandAll() override;
  bool Export(QString FilePath, QString& OutErrorMsg) override;
  bool CanUpdate() override;
  QString GetEmptyWindowText(DEBUG_STATES) override { return "No global data"; }
  void OnContextMenuRequested(QPoint TablePos) override;
  void OnDeviceStepped(U64 NewPC) override;

  // Time of the last step in milliseconds (the symbols windows' clock), program-wide: no
  // window reads for 50 ms after it.
  static I64 LastStepTime;

private:
  void _ListIfStale();

  U64 _ElfGeneration = 0; // the program image the list was made from
};
