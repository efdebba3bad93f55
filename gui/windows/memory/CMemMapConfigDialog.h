// CMemMapConfigDialog ("Edit Memory Regions"): edits a list of named memory regions, each a
// base address and a size, in a three-column table. The dialog works on its own copy of the
// list: the caller fills it, runs the dialog and reads the regions back after OK or Save to
// Project; Cancel restores the list the dialog was shown with.
#pragma once

#include <QStringList>
#include <functional>

#include "core/qutil.h"
#include "core/types.h"
#include "gui/widgets/CDialog.h"

class QAction;
class QTableWidget;
class QToolButton;

// What the dialog needs of the layers above it, installed by the main window.
struct MEMMAPDLG_HOST {
  // Writes the Target.AddMemorySegment calls into the project's OnProjectLoad; 0 on success.
  std::function<I32(const QStringList& Calls)> pfSaveToProject;
  // The main window: the import's file dialog parent; as the dialog's parent it makes Load
  // Default Regions take the memory map's regions.
  std::function<QWidget*()> pfMainWindow;
};

class CMemMapConfigDialog : public CDialog {
  Q_OBJECT
public:
  // Result overrides of the three buttons.
  enum : int { RESULT_SAVE = 0x800, RESULT_OK = 0x400, RESULT_CANCEL = 0x400000 };

  explicit CMemMapConfigDialog(QWidget* pParent = nullptr, int Flags = 0);
  ~CMemMapConfigDialog() override;

  static void SetHost(const MEMMAPDLG_HOST& Host);
  // The host's main window; null without one.
  static QWidget* GetMainWindow();

  // Appends a region and refills the table; a size for which start + size is not above start is
  // stored as 0.
  void AddRegion(const QString& Name, U64 Start, U64 Size);
  void RemoveRegion(int Row);
  void RemoveAllRegions();
  QAddrRanges GetRegions() const { return _Regions; }
  QStringList GetRegionNames() const { return _Names; }
  // The memory map's regions for a main-window parent; otherwise the device's flash and RAM
  // areas and the merged allocated sections of the program file.
  void LoadDefaultRegions();
  // The device's flash and RAM areas; the merged allocated sections of the program file.
  void AddDeviceRegions();
  void AddProgramSectionRegions();
  // Imports the memory segments of a memory-map file up to its first bad element.
  void ImportFile(const QString& Path);
  // Writes the regions into the project as Target.AddMemorySegment calls; the host's result,
  // -1 without a host.
  I32 SaveToProject();
  void RefreshTable();
  QTableWidget* GetTable() const { return _pTable; }

public slots:
  void OnButtonSaveToProjectClicked();
  void OnButtonOkClicked();
  void OnButtonCancelClicked();
  void OnContextMenuRequested(QPoint Pos);
  void OnTableCellEditingDone(int Row, int Col);
  void OnActionTriggered();
  void OnActionButtonPressed();
  void reject() override;

protected:
  void showEvent(QShowEvent* pEvent) override;

private:
  void _BuildForm();
  void _PrepareTable();
  void _AddRegionDialog();
  void _Import();
  void _Dispatch(const QString& Text);
  void _LoadMemoryMapRegions();

  QAddrRanges _Regions;      // the regions, in table order
  QStringList _Names;        // one name per region
  QAddrRanges _SavedRegions; // as shown, restored on rejection
  QStringList _SavedNames;
  bool _TableReady = true; // false while the table is refilled
  QTableWidget* _pTable = nullptr;
  QList<QAction*> _Actions;         // add, remove, remove all, import, load default
  QList<QToolButton*> _ToolButtons; // in the order of the actions
};
