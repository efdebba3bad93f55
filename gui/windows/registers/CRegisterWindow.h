// CRegisterWindow ("Registers N"): the register item tree of a CRegistersDataModel behind a
// CRegisterProxyModel, with the refresh-rate tool bar, the filter dialog, the periodic refresh
// of Auto-marked peripheral registers while the target runs, and the values of a selected call
// frame named in the title.
//
// The window cannot reach the main window or the project: the main window installs the list of
// register windows and the project's register description files through SetHostFuncs.
#pragma once

#include <QList>
#include <QString>

#include "core/qutil.h"
#include "elf/elfp_loc.h"
#include "gui/framework/CModelViewWindow.h"

class QMenu;
class QTimer;
class CComboBox;
class CRegisterProxyModel;
class CRegistersDataModel;
struct REG_ITEM;

// What the main window and the project give the register windows.
struct REGWIN_HOST_FUNCS {
  QList<class CRegisterWindow*> (*pfGetWindows)(); // the main window's register windows, in order
  QStringList (*pfGetRegisterFiles)(); // the project's CPU file and SVD files, resolved and present
  void (*pfAddSvdFile)(const QString& Path); // appends to the project and re-initialises windows
};

class CRegisterWindow : public CModelViewWindow {
  Q_OBJECT
public:
  enum : int {
    MAX_FILTER_KEYS = 1000,   // keys of "FilteredItems" taken
    MAX_FILTER_KEY_LEN = 1024 // characters of one key taken
  };

  CRegisterWindow(QWidget* pParent = nullptr, int Flags = 0);
  ~CRegisterWindow() override;

  static void SetHostFuncs(const REGWIN_HOST_FUNCS& Funcs);
  // The N-th register window of the main window's list; null outside the list or without one.
  static CRegisterWindow* GetInstance(int N);
  // A user-file line that opens a register window.
  static bool IsRegisterWindowConfigLine(const QString& Line);
  static QStringList GetRegisterFiles();
  // Register windows that exist now.
  static int GetNumInstances();

  // Services for other windows: by name or by register id, through the data model.
  // The register's rich tool tip at the mouse after DelayMs; false when no register has that
  // name (compared with case).
  bool ShowRegisterToolTip(const QString& Name, int DelayMs);
  QStringList GetRegisterNames(int RegId) const;
  // The address ranges of the memory-mapped registers at or below the item of that name (any
  // case), in tree order and unmerged.
  QAddrRanges GetRegisterMemRanges(const QString& Name) const;
  // A probe register's register piece, or the first merged block of the memory ranges.
  ELF_SYM_LOC GetRegisterDataLocation(const QString& Name) const;
  bool ReadRegisterValue(U32 RegId, U64* pValue);
  bool WriteRegisterValue(U32 RegId, U64 Value);
  bool HasCpuRegisters() const;
  // The display name a CPU register description file gives ahead of its groups within its
  // first 1000 bytes; empty when none.
  static QString GetDescriptionFileDisplayName(const QString& Path);
  // The CPU register description file the core plug-in names for a core, resolved by the file
  // finder (then beside the plug-in's library) without reports; empty when the plug-in names
  // none. It may name a file that does not exist.
  static QString GetCpuRegisterFile(U32 CoreId);
  // GetCpuRegisterFile of the device's current core.
  static QString GetCurrentCpuRegisterFile();
  // The project's register files (GetRegisterFiles) with the old core's CPU file replaced by
  // the new core's: true when it was replaced; false with the list unchanged.
  static bool ReplaceCpuRegisterFile(int OldCoreId, int NewCoreId, QStringList& Files);

  CRegistersDataModel* GetRegistersModel() const { return _pModel; }
  CRegisterProxyModel* GetRegisterProxy() const { return _pProxy; }
  CComboBox* GetRateComboBox() const { return _pRateCombo; }
  QTimer* GetRefreshTimer() const { return _pRefreshTimer; }
  QAction* pActionShowFilterDialog = nullptr; // actionRegShowFilterDialog
  QAction* pActionAddSvdFile = nullptr;       // actionRegAddSVDFile

  // Window operations.
  void Clear() override;
  void Init() override;
  void SetRefreshRate(int FreqHz) override;
  void SetPreference(int SysVarID, I64 Value) override;
  void SetName(QString Name) override;
  int GetRefreshRate() override;
  QString GetDisplayName() override;
  bool IsMatched(QString Input) override;
  QList<int> GetUserSettings() override;
  int GetUserSetting(QString Name) override;
  QString GetUserSettingName(int Setting) override;
  QString GetUserSettingValueStr(int Setting) override;
  bool IsUserSettingSaveDisabled(int Setting) override;
  bool SetUserSetting(QString Name, QString ValueStr) override;
  void OnCallFrameEvaluated(int StackPos, U32 Cnt, U64* paValues, U8* paStatus) override;
  void OnProjectFileOpened(QString FileName) override;
  void OnProgramFileOpened(QString FilePath) override;
  void OnStartupComplete(U64 PC) override;

  // Model-view operations.
  void InitActions() override;
  void SetColumnVisible(int Col, bool Visible, bool Adjust) override;
  QModelIndex FindItem(QString Text, Qt::CaseSensitivity Cs) override;
  QList<QAction*> GetContextMenuActions() override;

  // The context menu's entries (empty for an empty window); the "Re&fresh Rate" submenu.
  void BuildContextMenu(QMenu* pMenu);
  QMenu* BuildRefreshRateMenu(QMenu* pParent);

  // Device events.
  void OnDeviceConnectDone(I32 ConnectMode) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceResumeDone(I32 ResumeMode) override;
  void OnDeviceHaltDone(U64 NewPC, I32 HaltReason) override;
  void OnDeviceResetDone(U64 NewPC, I32 ResetMode) override;
  void OnDeviceStepped(U64 NewPC) override;
  // A device selected after files were added (the device thread applies it later) loads them.
  void OnDeviceConfigParamChanged(I32 ParamId, I32 Value) override;

  void UpdateActions() override;
  // A peripheral's register: its address; another register: its value in the selected
  // context; a field: those bits of its register's value. *pOk false for other rows.
  U64 GetCurrentItemValue(const REG_ITEM* pItem, bool* pOk) const;

  // The "FilteredItems" value: "[" keys joined by ";" "]".
  QString GetFilteredItemsStr() const;
  void SetFilteredItemsStr(const QString& Text);
  void UpdateAutoColumn();
  void UpdateTitle();
  // The selected frame's function (or PC) while a frame other than the innermost, or a task
  // context, is shown; empty while the target runs. NoTaskContext: no RTOS task is shown.
  static QString GetTitleSuffix(bool NoTaskContext);
  void StartPeriodicRefresh();
  void ExpandDefaultItems();
  bool IsAutoColumnWanted() const { return _AutoColumn; }

public slots:
  void OnContentChanged() override;
  void OnContextMenuRequested(QPoint Pos) override;
  void OnPeriodicRefreshTimeout();
  void OnVisibilityChanged(bool Visible) override;
  void OnDisplayFormatChanged(int Base) override;
  void OnItemExpanded(const QModelIndex& Index) override;
  void OnDropDownItemSelected(const QModelIndex& ViewIdx, int ItemIdx, QString ItemText) override;
  void OnActionRefreshItemTriggered() override;
  void OnActionRefreshAllTriggered() override;
  void OnActionFilterDialogTriggered();
  void OnActionAddSVDFileTriggered();
  void OnSamplingFreqMenuActionTriggered(QAction* pAction);
  void OnFilterSettingsChanged();
  void OnDeviceReadMemDone(U64 Addr, U32 NumBytes, const char* sZone, U8* paData,
                           U8* paStatus) override;

private:
  void _CreateToolBar();
  void _InvalidateModelCache();

  CRegistersDataModel* _pModel = nullptr; // owned
  CRegisterProxyModel* _pProxy = nullptr; // owned by the window (QObject child)
  QTimer* _pRefreshTimer = nullptr;       // periodic refresh, single shot
  CComboBox* _pRateCombo = nullptr;       // the tool bar's rate entries
  bool _AutoColumn = false;               // the user wants column 1 shown
};
