// CMainWindow: the application's main window and the hub of the GUI. A debug window itself
// (CWindow), it builds the form, creates every debug window in its dock, keeps the lists of
// windows, docks and tool bars the commands work on, runs six timers and is the debug
// session's main listener, with its own device-event worker.
//
// One instance exists, made by GetInstance; GUI thread only.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <ctime>

#include "app/mainform.h"
#include "gui/framework/CWindow.h"
#include "script/action_table.h"

class CDeviceEventWorker;
class CSymbolsWindow;
class QContextMenuEvent;
class QKeyEvent;
class QMouseEvent;
class QResizeEvent;
class QTabBar;
struct CORE_SCRIPT_FUNC_PARAS;
class CStatusBar;
class CSymbol;
class CTimer;
class CPaintHold;

template <typename> class CMainWindowTest; // white-box access, specialised by each test file

class CMainWindow : public CWindow {
  Q_OBJECT
  // White-box tests read the fields; each test file specialises the template for a type of its
  // own, so the access classes of the test files that share a program never collide.
  template <typename> friend class CMainWindowTest;
  friend class CMainWindowTables;  // the window tables point at the fields
  friend class CPendingDockFilter; // has a window made when its dock is shown
  friend class CMainWindowTimers;  // so does the timer table

public:
  // The singleton, constructed with pParent on the first call.
  static CMainWindow* GetInstance(QWidget* pParent = nullptr);
  // The singleton, or null while none exists (or after it was deleted).
  static CMainWindow* GetIfCreated();

  CMainWindow(QWidget* pParent, Qt::WindowFlags Flags);
  ~CMainWindow() override;

  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
  void SetSrcLanguage(ELF_SRC_LANG Lang) override;

  // The multi-instance kinds; the order of the kinds table.
  enum INSTANCE_KIND : int { KIND_REGISTERS, KIND_MEMORY, KIND_WATCH, KIND_SMART_VIEW };

signals:
  // The broadcasts; after _ConnectAllWindows each reaches the slot of the same name with the
  // prefix "On" of every window (SysVarEdited: OnSysVarChanged, InitComplete:
  // OnGuiInitComplete), the main window included.
  void InitComplete();
  void WindowOpened(CWindow* pWindow);
  void WindowClosed(CWindow* pWindow);
  void ProgramFileOpened(QString FilePath);
  void ProgramFileAboutToDownload(QString FilePath);
  void ProgramFileDownloaded(QString FilePath);
  void PluginLoaded(QString FilePath, PLUGIN_TYPES Type);
  void PluginUnloaded(QString FilePath, PLUGIN_TYPES Type);
  void PluginReconfigured(QString FilePath, PLUGIN_TYPES Type);
  void SysVarEdited(int VarID, I64 Value);
  void DebugSnapshotLoaded();
  // Reaches only the main window's own OnUserPreferenceChanged.
  void UserPreferenceEdited(int SysVarID, I64 Value);
  void StartupComplete(U64 PC);
  void RunToSymbolDone(U64 PC);
  void InstCacheUpdated();
  // Reaches the main window's own OnDeviceConnectionLostSignalled, queued.
  void DeviceConnectionLostSignalled();

  // Command slots, one per action of the form and four with an argument, in their fixed order
  // (CMainWindow_slots.cpp). Each runs when its action is triggered by a menu, a tool bar, a
  // key or a command; a body that belongs to another module runs through the command-body
  // dispatch (script/cmdbody.h), which answers "not available" until the module registers it.
public slots:
  void OnActionFileNewProjectTriggered();
  void OnActionFileNewProjectWizardTriggered();
  void OnActionFileOpenTriggered();
  void OnActionFileOpenRecentProjectTriggered();
  void OnActionFileOpenRecentProgramTriggered();
  void OnActionFileOpenProjectInEditorTriggered();
  void OnActionFileLoadTriggered();
  void OnActionFileCloseTriggered();
  void OnActionFileCloseAllTriggered();
  void OnActionFileCloseAllButThisTriggered();
  void OnActionFileCloseAllUneditedTriggered();
  void OnActionFileSelectInExplorerTriggered();
  void OnActionFileLocateOnDiskTriggered();
  void OnActionFileReloadTriggered();
  void OnActionFileOpenProjectFolderTriggered();
  void OnActionFileOpenProgramFolderTriggered();
  void OnActionFileOpenSrcFolderTriggered();
  void OnActionFileOpenTavioFolderTriggered();
  void OnActionFindTextInFilesTriggered();
  void OnActionFindTextInTraceTriggered();
  void OnActionFileSaveProjAsTriggered();
  void OnActionFileSaveAllTriggered();
  void OnActionFileSaveTriggered();
  void OnActionFileSaveAsTriggered();
  void OnActionFileSaveCopyAsTriggered();
  void OnActionFileExitTriggered();
  void OnActionExportTraceTriggered();
  void OnActionExportCodeProfileTriggered();
  void OnActionExportDasmTriggered();
  void OnActionExportPowerGraphsTriggered();
  void OnActionExportDataGraphsTriggered();
  void OnActionExportCodeProfileCSVTriggered();
  void OnActionExportTraceDialogTriggered();
  void OnActionExportCodeProfileDialogTriggered();
  void OnActionExportPowerGraphsDialogTriggered();
  void OnActionExportDataGraphsDialogTriggered();
  void OnActionExportDasmDialogTriggered();
  void OnActionEditCopyTriggered();
  void OnActionEditSelectAllTriggered();
  void OnActionEditPreferenceTriggered();
  void OnActionEditSysVarTriggered();
  void OnActionEditColorTriggered();
  void OnActionEditFontTriggered();
  void OnActionEditDisplayFormatTriggered();
  void OnActionEditMemZoneTriggered();
  void OnActionEditRefreshRateTriggered();
  void OnActionFindTextTriggered();
  void OnActionFindSrcFileTriggered();
  void OnActionFindFuncTriggered();
  void OnActionFindGlobalDataTriggered();
  void OnActionToolsYelkinSettingsTriggered();
  void OnActionToolsTraceSettingsTriggered();
  void OnActionToolsSemihostSettingsTriggered();
  void OnActionToolsPreferencesTriggered();
  void OnActionToolsSysVarsTriggered();
  void OnActionDebugConnectTriggered();
  void OnActionDebugDisconnectTriggered();
  void OnActionDebugStartTriggered();
  void OnActionDebugStopTriggered();
  void OnActionDebugContinueTriggered();
  void OnActionDebugDownloadTriggered();
  void OnActionDebugHaltTriggered();
  void OnActionDebugResetTriggered();
  void OnActionDebugStepIntoTriggered();
  void OnActionDebugStepOverTriggered();
  void OnActionDebugStepOutTriggered();
  void OnActionDebugSetNextPCTriggered();
  void OnActionDebugSetNextStmntTriggered();
  void OnActionDebugRunToTriggered();
  void OnActionDebugSetResetModeTriggered();
  void OnActionDebugSetConnectModeTriggered();
  void OnActionDebugReadIntoInstCacheTriggered();
  void OnActionDebugIsHaltedTriggered();
  void OnActionExecCmdTriggered();
  void OnActionExecAddCommandOnOpenTriggered();
  void OnActionDebugLoadSnapshotTriggered();
  void OnActionDebugSaveSnapshotTriggered();
  void OnActionTimelineResetTriggered();
  void OnActionSetDeviceTriggered();
  void OnActionSetFlashLoaderTriggered();
  void OnActionSetYelkinScriptTriggered();
  void OnActionSetYelkinLogFileTriggered();
  void OnActionSetHostIFTriggered();
  void OnActionSetTargetIFTriggered();
  void OnActionSetTIFSpeedTriggered();
  void OnActionSetJTAGConfigTriggered();
  void OnActionProjectConfigSWOTriggered();
  void OnActionProjectSetSWOTriggered();
  void OnActionSetSemihostingTriggered();
  void OnActionConfigSemihostingTriggered();
  void OnActionSetQBXTriggered();
  void OnActionAddQBXSearchRangeTriggered();
  void OnActionSetAccessWidthTriggered();
  void OnActionProjectAddRootPathTriggered();
  void OnActionProjectAddSearchPathTriggered();
  void OnActionProjectAddFileAliasTriggered();
  void OnActionProjectAddPathSubstituteTriggered();
  void OnActionProjectSetOSPluginTriggered();
  void OnActionProjectSetCorePluginTriggered();
  void OnActionProjectSetDasmPluginTriggered();
  void OnActionProjectSetSmartViewPluginTriggered();
  void OnActionProjectSetBPTypeTriggered();
  void OnActionProjectRelocateSymbolsTriggered();
  void OnActionProjectSetConsoleLogFileTriggered();
  void OnActionProjectSetTerminalLogFileTriggered();
  void OnActionProjectDisableSessionSaveTriggered();
  void OnActionProjectSetMemZoneRunningTriggered();
  void OnActionProjectConfigDasmTriggered();
  void OnActionProjectAddSvdFileTriggered();
  void OnActionProjectSetTraceSourceTriggered();
  void OnActionProjectSetTracePortWidthTriggered();
  void OnActionProjectSetTraceTimingTriggered();
  void OnActionProjectSetTraceFileTriggered();
  void OnActionRegisterGetAddrTriggered();
  void OnActionSnapshotSaveRegTriggered();
  void OnActionSnapshotSaveU32Triggered();
  void OnActionSnapshotLoadRegTriggered();
  void OnActionSnapshotLoadU32Triggered();
  void OnActionSnapshotReadRegTriggered();
  void OnActionSnapshotReadU32Triggered();
  void OnActionHelpAboutTriggered();
  void OnActionHelpUserGuideTriggered();
  void OnActionHelpReleaseNotesTriggered();
  void OnActionHelpCommandsTriggered();
  void OnActionWindowShowTriggered();
  void OnActionViewWindowTriggered();
  void OnActionWindowCloseTriggered();
  void OnActionWindowCloseAllTriggered();
  void OnActionWindowUndockTriggered();
  void OnActionWindowDockTriggered();
  void OnActionWindowSetDisplayFormatTriggered();
  void OnActionWindowAddTriggered();
  void OnActionWindowInsertTriggered();
  void OnActionWindowRemoveTriggered();
  void OnActionWindowClearTriggered();
  void OnActionWindowExpandAllTriggered();
  void OnActionWindowCollapseAllTriggered();
  void OnActionWindowWaitForUpdateTriggered();
  void OnActionWindowExportTriggered();
  void OnActionToolbarShowTriggered();
  void OnActionToolbarCloseTriggered();
  void OnActionToolbarShowFileTriggered();
  void OnActionToolbarShowViewsTriggered();
  void OnActionToolbarShowDebugTriggered();
  void OnActionToolbarShowBreakpointsTriggered();
  void OnActionShowSourceTriggered();
  void OnActionShowDefinitionTriggered();
  void OnActionShowDeclarationTriggered();
  void OnActionShowDisassemblyTriggered();
  void OnActionShowCallGraphTriggered();
  void OnActionShowDataTriggered();
  void OnActionShowMemoryMapTriggered();
  void OnActionShowPtrValueSrcTriggered();
  void OnActionShowPtrValueDasmTriggered();
  void OnActionShowPtrValueDataTriggered();
  void OnActionShowLineTriggered();
  void OnActionShowInstTraceTriggered();
  void OnActionShowMemoryTriggered();
  void OnActionShowRegisterTriggered(QString Name);
  void OnActionShowNextResultTriggered();
  void OnActionShowPrevResultTriggered();
  void OnActionShowPCTriggered();
  void OnActionShowPCLineTriggered();
  void OnActionWindowShowFullScreenTriggered();
  void OnActionBreakClearAllTriggered();
  void OnActionBreakClearAllOnDataTriggered();
  void OnActionBreakSetTriggered();
  void OnActionBreakSetExTriggered();
  void OnActionBreakClearTriggered();
  void OnActionBreakEnableTriggered();
  void OnActionBreakDisableTriggered();
  void OnActionBreakSetOnDataTriggered();
  void OnActionBreakClearOnDataTriggered();
  void OnActionBreakEnableOnDataTriggered();
  void OnActionBreakDisableOnDataTriggered();
  void OnActionBreakSetOnData(int Id);
  void OnActionBreakSetOnSrcTriggered();
  void OnActionBreakSetOnSrcExTriggered();
  void OnActionBreakClearOnSrcTriggered();
  void OnActionBreakEnableOnSrcTriggered();
  void OnActionBreakDisableOnSrcTriggered();
  void OnActionBreakEnableAllTriggered();
  void OnActionBreakDisableAllTriggered();
  void OnActionBreakSetOnSymbolTriggered();
  void OnActionBreakClearOnSymbolTriggered();
  void OnActionBreakEnableOnSymbolTriggered();
  void OnActionBreakDisableOnSymbolTriggered();
  void OnActionBreakEditTriggered();
  void OnActionBreakEditOnDataTriggered();
  void OnActionBreakEditOnSymbolTriggered();
  void OnActionBreakSetVectorCatchTriggered();
  void OnActionBreakSetTypeTriggered();
  void OnActionBreakSetCommandTriggered();
  void OnActionBreakSetCommandOnAddrTriggered();
  void OnActionTraceSetPointTriggered();
  void OnActionTraceClearPointTriggered();
  void OnActionTraceEnablePointTriggered();
  void OnActionTraceDisablePointTriggered();
  void OnActionTraceClearAllPointsTriggered();
  void OnActionTraceResetTriggered();
  void OnActionTargetSetRegTriggered();
  void OnActionTargetGetRegTriggered();
  void OnActionTargetWriteXTriggered(U8 Size);
  void OnActionTargetWriteU64Triggered();
  void OnActionTargetWriteU32Triggered();
  void OnActionTargetWriteU16Triggered();
  void OnActionTargetWriteU8Triggered();
  void OnActionTargetReadXTriggered(U8 Size);
  void OnActionTargetReadU64Triggered();
  void OnActionTargetReadU32Triggered();
  void OnActionTargetReadU16Triggered();
  void OnActionTargetReadU8Triggered();
  void OnActionTargetFillMemoryTriggered();
  void OnActionTargetFillMemoryExTriggered();
  void OnActionTargetSaveMemoryTriggered();
  void OnActionTargetLoadMemoryTriggered();
  void OnActionTargetReadMemoryTriggered();
  void OnActionTargetSetEndianessTriggered();
  void OnActionTargetLoadMemoryMapTriggered();
  void OnActionTargetAddMemorySegmentTriggered();
  void OnActionTargetPowerTriggered();
  void OnActionTargetEraseChipTriggered();
  void OnActionExecConnectTriggered();
  void OnActionExecResetTriggered();
  void OnActionExecDownloadTriggered();
  void OnActionElfGetBaseAddrTriggered();
  void OnActionElfGetFileClassTriggered();
  void OnActionElfGetEntryPointPCTriggered();
  void OnActionElfGetEntryFuncPCTriggered();
  void OnActionElfGetExprValueTriggered();
  void OnActionElfGetEndianessTriggered();
  void OnActionElfSetConfigTriggered();
  void OnActionElfPrintSectionInfoTriggered();
  void OnActionUtilSleepTriggered();
  void OnActionUtilLogTriggered();
  void OnActionUtilLogHexTriggered();
  void OnActionUtilErrorTriggered();
  void OnActionScriptExecTriggered();
  void OnActionScriptDefineConstTriggered();
  void OnActionOSAddContextSwitchSymbolTriggered();
  void OnActionWatchQuickTriggered();
  void OnActionWatchAddTriggered();
  void OnActionWatchInsertTriggered();
  void OnActionWatchRemoveTriggered();
  void OnActionWatchDialogTriggered();
  void OnActionNewMemoryWindowTriggered();
  void OnActionNewRegisterWindowTriggered();
  void OnActionNewWatchWindowTriggered();
  void OnActionNewSmartViewWindowTriggered();

  // Device-event slots: each runs the listener operation of the same name, so that an event
  // can also be delivered by name or queued.
public slots:
  void OnDeviceDisconnectDone() override;
  void OnDeviceConnectDone(I32 ConnectMode) override;
  void OnDeviceConnectFailed(I32 ConnectMode) override;
  void OnDeviceConnectCanceled(I32 ConnectMode) override;
  void OnDeviceAboutToResume(I32 ResumeMode) override;
  void OnDeviceResumeDone(I32 ResumeMode) override;
  void OnDeviceResetDone(U64 NewPC, I32 ResetMode) override;
  void AfterDeviceResetDone(U64 NewPC, I32 ResetMode);
  void OnDeviceHaltDone(U64 NewPC, I32 HaltReason) override;
  void OnDeviceSetExecStateDone(U64 PC, U8 StatusPC, U64 SP, U8 StatusSP) override;
  void OnDeviceEndDownloadDone(const char* sFilePath, I32 Mode) override;
  void OnDeviceEndDownloadFailed(const char* sFilePath, I32 Mode, I32 YelkinErrCode) override;
  void OnDeviceReadMemDone(U64 Addr, U32 NumBytes, const char* sZone, U8* paData,
                           U8* paStatus) override;
  void OnDeviceReadMemFailed(U64 Addr, U32 NumBytes, const char* sZone) override;
  void OnDeviceLogMsg(const char* sMsg, U32 Flags) override;
  void OnDeviceAboutToDisconnect() override;
  // Emits DeviceConnectionLostSignalled, handled once every listener has heard of the loss.
  void OnDeviceConnectionLost() override;
  void OnDeviceStepped(U64 NewPC) override;
  void OnDeviceStartInstTraceDone() override;
  void OnDeviceConfigParamChanged(I32 ParamId, I32 Value) override;
  void OnDeviceStartProgress(I32 Min, I32 Max) override;
  void OnDeviceEndProgress() override;
  void OnDeviceSetProgressValue(I32 Value) override;
  void OnDeviceSetProgressMsg(const char* sMsg) override;
  void OnDeviceSetStatusMsg(const char* sMsg) override;

  // Override slots of the window interface.
public slots:
  // Passes a changed system variable on to the handler of its id.
  void OnSysVarChanged(int VarID, I64 Value) override;

  // The other slots whose bodies belong to the switchboard (CMainWindow_connect.cpp).
public slots:
  // The focused window's status text (or the source window's) goes to the status bar.
  void OnWindowStatusTextChanged();
  void OnWindowFloatingStateChanged() { OnTabBarUpdateTimerTimeout(); }
  void OnScreenCountChanged() { EnsureFullyVisible(); }
  void OnTabMoved(int ToIndex, int FromIndex);
  void OnDockLocationChanged();
  void OnSizeChanged();
  void OnProjectAboutToClose(QString FilePath);
  void OnProjectModifiedChanged(bool Modified);
  void OnSysVarTIFSpeedChanged(int VarID, I64 Value);
  void OnSysVarTraceMaxInstCntChanged(int VarID, I64 Value);
  void OnSysVarTraceCoreClockChanged(int VarID, I64 Value);
  void OnUserPreferenceChanged(int SysVarID, I64 Value);
  // Single-variable reactions and the timestamp format (CMainWindow_sysvar.cpp).
  void OnSysVarBreakAtThisSymbolChanged(int VarID, I64 Value);
  void OnSysVarStartupCompletionPointChanged(int VarID, I64 Value);
  void OnSysVarMemZoneRunningChanged(int VarID, I64 Value);
  void OnSysVarTraceSourceChanged(int VarID, I64 Value);
  void OnSysVarTracePortWidthChanged(int VarID, I64 Value);
  void OnSysVarTracePortDelayChanged(int VarID, I64 Value);
  void OnSysVarTraceTimestampsChanged(int VarID, I64 Value);
  void OnSysVarQBXEnabledChanged(int VarID, I64 Value);
  void OnSysVarDasmFlagsChanged(int VarID, I64 Value);
  void OnPreferenceTimestampFormatChanged(int VarID, I64 Value);
  void OnSrcFileLocated(QString Path, QString ResolvedPath);
  void OnFileExported(QString FilePath);
  // The project file saved in the source window reloads the project when the user agrees.
  void OnDocSaved(QString FilePath);
  void OnFilePathResolutionStatsChanged();
  // The search paths, file aliases or path substitutes changed: the sources resolve again.
  void OnFilePathResolutionSettingsChanged();
  bool isMaximized() { return QWidget::isMaximized(); }
  int windowState() { return (int)QWidget::windowState(); }

public:
  // Shows a window's dock when hidden (emitting WindowOpened), raises it and gives the window
  // the focus when asked; nothing for a null window.
  void ShowDebugWindow(CWindow* pWindow, bool Focus);
  // Hides every debug window but the source window, emitting WindowClosed for each shown one.
  void HideAllWindows();
  // The slot that an action of the form runs: "OnAction" + the object name without "action"
  // + "Triggered()", "Proj" read as "Project", with the table's exceptions. Empty for an
  // object name that does not begin with "action".
  static QByteArray GetActionSlot(const QString& ObjectName);
  // Set once the windows are wired with each other (_ConnectAllWindows ran).
  static bool IsGuiInitialized();

private:
  // Connects a window with the main window's broadcasts and the selection signals of every
  // window; the number of listed windows.
  int _ConnectWindow(CWindow* pWindow, bool bStartup);
  void _ConnectWindowSelection(CWindow* pWindow, bool bStartup);
  void _ConnectActions();
  // ConnectAction when both ends exist and have the method.
  bool _ConnectIfPresent(QObject* pSender, const char* sSignal, QObject* pReceiver,
                         const char* sSlot);
  // The console echoes the commands of these windows; with pOnly, of that one when it is one.
  void _ConnectCommandListeners(CWindow* pOnly = nullptr);
  void _InstallCallbacks();
  // Runs a window operation by its slot signature ("SelectPcLine()"); false, with the command
  // ended as not available, when the window or the operation does not exist.
  bool _RunWindowOp(int Id, CWindow* pWindow, const char* sSignature, int* pResult = nullptr);
  void _RunDispatched(int Id);
  void _ShowFolderOf(const QString& Path);

public slots:
  void AddRegisterWindow() { _AddInstance(KIND_REGISTERS); }
  void AddMemoryWindow() { _AddInstance(KIND_MEMORY); }
  void AddWatchWindow() { _AddInstance(KIND_WATCH); }
  void AddSmartViewWindow() { _AddInstance(KIND_SMART_VIEW); }
  void RemoveRegisterWindow(CWindow* pWindow) { _RemoveInstance(KIND_REGISTERS, pWindow); }
  void RemoveMemoryWindow(CWindow* pWindow) { _RemoveInstance(KIND_MEMORY, pWindow); }
  void RemoveWatchWindow(CWindow* pWindow) { _RemoveInstance(KIND_WATCH, pWindow); }
  void RemoveSmartViewWindow(CWindow* pWindow) { _RemoveInstance(KIND_SMART_VIEW, pWindow); }

  // Restores the layout of the window state's mode, 100 ms after a mode change.
  void OnWindowStateRestoreTimeout();
  // SaveWindowState, 300 ms after a dock moved or the window was resized.
  void OnWindowStateSaveTimeout();
  // Makes new dock tab bars movable and follows a tab dragged to a new place.
  void OnTabBarUpdateTimerTimeout();
  // After the first paint: the separator style, the probe library line, the windows'
  // connections; then InitComplete.
  void OnWindowShown();
  void OnSysVarResetModeChanged(int Mode);
  void OnSysVarConnectModeChanged(int Mode);
  // The event loop is about to end: the timers stopped, the queued device jobs dropped and the
  // device thread ended; then the appearance and the preferences written, the system
  // variables reset, the program file closed, the core plug-in, the trace stores and the log
  // released.
  void OnAppAboutToQuit();

  // ---- Action states, captions and the window title (CMainWindow_actions.cpp) ----
public:
  // The state the action states follow, read once per pass.
  struct ACTION_SNAPSHOT {
    bool CorePluginReady = false;   // the core support plug-in is initialised
    bool Connected = false;         // the device holds a probe connection
    bool Halted = false;            // the device reports the target halted
    bool ProjectOpen = false;       // the project is loaded
    bool ProjectModified = false;   // the project has unsaved changes
    bool ProjectFile = false;       // the project script has a file path
    bool HasDocs = false;           // the source window shows a document
    bool ActiveDocModified = false; // the active document has unsaved changes
    bool UnsavedDocs = false;       // some document has unsaved changes
  };
  ACTION_SNAPSHOT TakeActionSnapshot() const;
  // Every action's command mark, enabled and visible state from a fresh snapshot, then the
  // captions of the save and full-screen actions.
  void UpdateActions() override;
  // Sets again the entries that follow the source window's PC line and documents.
  void UpdateSourceStateActions();
  // The application title, then the program file or the project's name and state.
  void UpdateWindowTitle();
  // The connect panel's buttons (the main one shown released) and the Connect menu's actions.
  void SetConnectControlsEnabled(bool Enabled);
  // The Reset menu, the reset panel's buttons and the Reset menu's actions.
  void SetResetControlsEnabled(bool Enabled);

public slots:
  // The save actions' captions name the active document.
  void UpdateActionTextFileSave();
  // "Enter Full Screen" or "Exit Full Screen".
  void UpdateActionTextWindowShowFullScreen();
  void OnDocStateChanged(U32 FileNo, bool HasUnsavedChanges);

private:
  void _ApplyActionStates(const ACTION_SNAPSHOT& Snap);
  // ---- end of action states ----

  // ---- What the main window keeps across runs: the per-user project file and the dock
  // layout it rebuilds (CMainWindow_userfile.cpp), the tool bars (CMainWindow_toolbars.cpp),
  // the recent files (CMainWindow_recent.cpp) ----
public:
  // Writes the per-user file: window, tool-bar, table-header and snapshot lines ordered by key,
  // CR LF between lines; 0, or -1 when the file cannot be written (the old one is kept).
  int SaveUserFile(QString FilePath);
  // Moves NewPath to the front of the recent list; an OldPath in the list is renamed to it.
  void AddRecentProject(QString OldPath, QString NewPath);
  void AddRecentProgram(QString OldPath, QString NewPath);
  // Keeps the entries that still name project (program) files and rebuilds the menu.
  void SetRecentProjects(QStringList Paths);
  void SetRecentPrograms(QStringList Paths);
  QStringList GetRecentProjects() const { return m_RecentProjects; }
  void OnProjectFileOpened(QString FilePath) override;
  void OnProjectFileClosed(QString FilePath) override;
  // Shows and focuses the next (previous) open debug window in screen order; never the source
  // window.
  void FocusNextWindow(bool Forward);

public slots:
  // A recent-file menu entry: File.Open with the path the entry holds.
  void OnRecentFileEntryTriggered();
  // Escape: a combo box's closing Escape is taken; text inputs, modal widgets and pop-ups
  // keep theirs; a focused window's operation is cancelled, else the source window takes the
  // focus. False lets the key go on.
  bool OnEscapeKeyPressed();

private:
  void _RestoreUserFile(const QString& FilePath);
  bool _ApplyUserWindowConfig(const CUserFile& File);
  void _CreateWindowInstances(const CUserFile& File);
  void _RebuildDockLayout();
  void _RedockWindows();
  void _ArrangeDocks();
  void _MoveWideTableToBottom(CDockWindow* pDock);
  void _PlaceFirstShownDock(CDockWindow* pDock);
  int _WidthForColumns(CDockWindow* pDock) const;
  QList<CDockWindow*> _GetDocksAt(int Area, int x, int y) const;
  void _FixDockSizes(bool Fix);
  void _FloatWindows();
  void _AnnounceDockStates();
  void _GetWindowConfigLines(QStringList& Lines, const CUserFile& Old);
  void _GetTableHeaderLines(QStringList& Lines, const CUserFile& Old);
  bool _ApplyTableHeaderLines(const CUserFile& File);
  void _AdjustTableHeaders();
  void _SaveSessionOnClose();
  // Tool bars.
  void _InitToolBars();
  void _RegisterToolBarBodies();
  QToolBar* _FindToolBar(QString Name) const;
  void _RunToolBarCommand(int Id, bool Show);
  void _RunToolBarCheckAction(const char* sAction);
  void _GetToolBarLines(QStringList& Lines, const CUserFile& Old);
  bool _ApplyToolBarLines(const CUserFile& File);
  void _RelayoutToolBars();
  void _RemoveToolBars();
  void _AddDockedToolBars();
  void _AddFloatingToolBars();
  QList<QToolBar*> _GetToolBarsInRow(int Row) const;
  void _UpdateToolBarCheckMarks();
  // Recent files.
  void _UpdateRecentProjectsMenu();
  void _UpdateRecentProgramsMenu();
  void _LoadAppData();
  void _SaveAppData();
  void _RegisterRecentBodies();
  // ---- end of what the main window keeps ----

  // ---- The perspective: window mode, dock layouts, geometry, tool bars and header layouts
  // in the settings store (CMainWindow_perspective.cpp) ----
public:
  // Hides a window's dock (emitting WindowClosed); with FocusNext the focus first goes to the
  // window focused before, else to the next window in screen order. Nothing for no window.
  void HideDebugWindow(CWindow* pWindow, bool FocusNext);

public slots:
  // Keeps the layout of the present mode (and the normal geometry) for the next mode change.
  void SaveWindowState();
  // Enters full screen, maximized or normal mode and applies that mode's stored layout (the
  // normal geometry too when asked).
  void RestoreWindowState(bool SetFullScreen, bool SetMaximized, bool RestoreGeometry);
  void RestoreWindowState(bool SetFullScreen, bool SetMaximized) {
    RestoreWindowState(SetFullScreen, SetMaximized, true);
  }
  // In normal mode, brings a frame that leaves the primary screen's available area back into
  // it, shrunk to that area when larger.
  void EnsureFullyVisible();

private:
  void _ShowDefaultLayout();
  void _RestorePerspective();
  void _SavePerspective();
  void _SaveTableHeaderStates(int Perspective);
  void _RestoreTableHeaderStates();
  void _SaveLayoutOfMode(int Mode);
  // Window.ShowFullScreen: enters or leaves full screen, or toggles without an argument.
  void _RegisterWindowModeBody();
  void _RunShowFullScreen(int Id);
  // Mouse releases after a tab drag and window-state changes; never takes the event.
  bool _HandleLayoutEvent(QObject* pWatched, QEvent* pEvent);
  // A resize of the main window, seen before its layout runs: the side columns' shares of the
  // width are kept when it first narrows and given back as it widens again.
  void _OnMainWindowResize(const QResizeEvent* pEvent);
  void _GiveColumnsTheirShares();
  // ---- end of the perspective ----

  // ---- Debug session: hooks, commands and reactions to target events
  // (CMainWindow_debug.cpp, CMainWindow_events.cpp) ----
public:
  // Runs a project hook (PROJECT_SCRIPT_HOOKS id) or a script function by name: the
  // function's result, -1 when refused because the application closes.
  static int _ExecScriptHook(int HookId);
  static int _ExecScriptFunc(const QString& FuncName);
  void _Connect(int ConnectMode);
  void _Disconnect();
  void _Reset(int ResetMode);
  // Writes a file into the target in a download mode and completes the download.
  void _Download(const QString& FilePath, const QString& SecondPath, int DownloadMode);
  // The connect (reset) panel's buttons, and the Reset menu, without the actions.
  void _EnableConnectButtons(bool Enabled);
  void _EnableResetButtons(bool Enabled);
  void _EnableConnectActions(bool Enabled) { SetConnectControlsEnabled(Enabled); }
  void _EnableResetActions(bool Enabled) { SetResetControlsEnabled(Enabled); }
  void _UpdateBreakAtThisPC(const QString& Symbol);
  void _StartAfterHaltTimer();
  bool _IsStartupPointPassed(U64 PC, I32 HaltReason);
  QString _GetOpenDialogDir() const;
  void _KeepOpenDialogDir(const QString& FilePath);
  static QString _OpenFileFilters();
  void _UpdateStartupCompletionPC(const QString& Point);
  // The running memory zone check: the error as the result of Edit.SysVar, else logged.
  void _CheckMemZoneRunning(bool ReportAsResult);
  void UpdateConnectionInfo();
  // Selects the core support plug-in of a core id (the host's result) and re-initialises the
  // loaded one; both tell the windows through the plug-in signals.
  int LoadCorePlugin(int CoreId, bool AllowDialogs);
  int ReinitCorePlugin();
  // The probe register index of the core's PC; -1 without a core plug-in.
  static I32 GetPCProbeRegIndex();
  void PerformInitialProgramOperation(int ResetMode);
  int _RunToBreakSymbol(U64 PC);
  void ShowCodeAddress(U64 Addr, bool Focus);
  void RefreshAllWindows();
  void SetStartupBreakpointsIfRequired();
  // The after-disconnect actions of the project-open and close requests.
  enum : int { AFTER_DISCONNECT_NONE = 0, AFTER_DISCONNECT_OPEN = 2, AFTER_DISCONNECT_CLOSE = 3 };

public slots:
  void OnStartupComplete(U64 PC) override;
  void OnRunToSymbolDone(U64 PC) override;
  void OnDeviceConnectionLostSignalled();
  void OnTargetHaltedAndTOElapsed();
  void NotifyScriptsAndPluginsAfterTargetHalt();
  void NotifyCorePluginAfterTargetHalt();
  void UpdateActionDebugHaltResume();
  void OnOnlinePeriodicUpdateTimerTimeout();

private:
  // The step commands' choice: by source line while the source window is active and the PC
  // has a line, else by instruction.
  bool _IsSrcStepChosen();
  void _CheckBreakAtSymbol(U64 PC, I32 Reason);
  void _CheckStartupComplete(U64 PC, bool FirstHaltOfAttach);
  void _CheckStartupNotReached(U64 PC, I32 HaltReason);
  void _WritePC(int Id, U64 PC);
  // The split button of the connect (or reset) modes shows the mode's action.
  void _ShowSplitMode(bool Connect, int Mode);
  // The command a refused disconnect fails.
  int m_DisconnectCommandId = ACTION_ID("Debug.Stop");
  int m_LastResumeMode = 0;                      // RESUME_MODES of the last resume
  int m_AfterDisconnect = AFTER_DISCONNECT_NONE; // pending action after a disconnect
  QString m_ProjectToOpen;                       // the project of AFTER_DISCONNECT_OPEN
  bool m_BacktraceMode = false;                  // backtrace mode last reported as active
  bool m_ActionPassDeferred = false; // a stop's handler runs its own action pass at its end
  // ---- end of debug session ----

  // ---- Util, Script, OS and Exec commands; the background memory access question
  // (CMainWindow_util.cpp) ----
public:
  // Whether an open debug window other than this one reads memory while the target runs.
  bool IsBackgrMemAccRequired() override;
  // Offers background memory access emulation on a probe that can only emulate it; the answer
  // (1 Yes, 0 No) goes into VAR_ALLOW_BMA_EMULATION. -1 when nothing was asked.
  static int _AskEnableBMAEmulation();
  // The question when a window needs background access the device cannot give now.
  void _AskEnableBMAEmulationIfRequired();

private:
  void _RegisterUtilCommandBodies();
  void _RunUtilSleep();
  void _RunUtilLog();
  void _RunUtilLogHex();
  void _RunUtilError();
  void _RunUtilErrorOf(int Id);
  void _RunScriptExec();
  void _RunScriptExecOf(int Id);
  void _RunScriptDefineConst();
  void _RunOSAddContextSwitchSymbol();
  void _RunExecConnect();
  void _RunExecReset();
  void _RunExecDownload();
  void _RunExecCmd();
  void _RunExecAddCommandOnOpen();
  // ---- end of Util, Script, OS and Exec commands ----

  // ---- Project configuration and Elf commands (CMainWindow_config.cpp) ----
public:
  // The terminal window's restart of SWO capture, when the window serves it.
  void RestartSWO();
  // Console lines to a log file; an empty path closes the log.
  void SetConsoleLogFile(const QString& Path);

private:
  void _RegisterConfigCommandBodies();
  // ---- end of project configuration and Elf commands ----

  // ---- Projects, program files and the download (CMainWindow_project.cpp,
  // CMainWindow_program.cpp) ----
public:
  // Download modes of the end-of-download job.
  enum : int { DM_PROGRAM = 0, DM_DATA = 1, DM_MEMORY = 2 };
  // Opens a document by its kind: project, program file, snapshot, source file.
  void OpenFile(const QString& Path);
  // Closes the current project and queues the new one; asks first while connected.
  void OpenProjectAsync(const QString& Path);
  // The "Open File" dialog for a project file; the choice runs File.Open.
  void ShowOpenProjectDialog();
  // Makes a new project from script parameters (may be null) and command lines; refused while
  // connected. FilePath may be empty (an unsaved project).
  void CreateProject(const QString& FilePath, CORE_SCRIPT_FUNC_PARAS* pParas,
                     const QStringList& Commands, bool AllowDialogs);
  // Projects of the command-line record: a new project of its options (device, host and target
  // interface required), or its options written into its existing project file, which then
  // opens. False when the options make no project.
  Q_INVOKABLE bool CreateProjectFromCmdLine();
  Q_INVOKABLE bool UpdateProjectFromCmdLine();
  // The project wizard's Finished: the untitled project of its record and commands.
  Q_SLOT void OnProjectWizardFinished(void* pScriptFuncParas, QStringList ProjectCmds);
  // Resets the project system variables to their defaults, announcing each changed one.
  void _ResetProjectSysVars();
  // Opens a program file of any supported kind; an empty path closes the program file.
  void OpenProgramFile(const QString& FileName);
  void OpenElfProgramFile(const QString& FileName);
  void _WarnAboutProgram(); // warnings about the open program, to the console and status bar
  void _ShowReadyOrProgramWarning(); // the status once an open is done: "Ready" or a warning
  void _LogFileOpenTime();           // "File.Open: completed in N ms"
  void OpenBinProgramFile(const QString& FileName);
  void OpenOtherProgramFile(const QString& FileName);
  // Makes the file's memory blocks the code image; false when the file gave none.
  bool StoreNonElfProgramData(const QString& FileName);
  void ConfigTargetForProgramEndianess();
  // The download decision and the caches of a newly opened program file.
  void OnProgramFileOpened(QString FilePath) override;
  void _DownloadFileContent(const QString& FilePath, const QString& Zone, int DownloadMode);
  void OnDownloadDone(int DownloadMode);
  void OnDownloadFailed(int DownloadMode, int ErrorCode);
  // The text of a failed download's error code.
  static QString GetDownloadErrorText(int ErrorCode);
  // Tells of a failed download with its error's text; the box's result.
  int ShowDownloadFailedDialog(QWidget* pParent, int ErrorCode);
  // The chunk size of the download's writes and reads for a speed setting and the interface
  // speed in use (Hz); -1 for no chunking.
  static I32 GetDownloadChunkSize(I64 SpeedSetting, I64 SpeedHz);
  // The main window's load address of binary files; all ones: none.
  U64 GetBinLoadAddr() const { return m_BinLoadAddr; }
  void SetBinLoadAddr(U64 Addr) { m_BinLoadAddr = Addr; }
  // Asks for a binary file's load address; the dialog result (1 accepted).
  int _AskBinLoadAddress(const QString& FilePath, QWidget* pParent, U64* pAddr);
  // True once the window-shown handler connected the windows (InitComplete was emitted).
  bool IsGuiInitComplete() const { return _GuiInitComplete; }

  // Target access guards and item access (CMainWindow_target.cpp). The memory guard is the
  // script API's; the register guard refuses a running target with a warning.
  static bool _CanAccessTargetMemory();
  static bool _CanAccessTargetRegs();
  // 0 written; -1 empty name, no register window, unknown register or refused; -2 guard.
  static int _WriteTargetReg(const char* sName, U64 Value);
  // 0 read; -1 otherwise; the value is 0 first.
  static int _ReadTargetReg(const char* sName, U64* pValue);
  // An item of 1, 2, 4 or 8 bytes in host order: the size, or -1; from the memory image
  // cache while not connected.
  static int _ReadTargetMemItem(U64 Addr, U32 Size, void* pData);
  // Queues the write; 0.
  static int _WriteTargetMemItem(U64 Addr, int Size, const U64* pValue);

signals:
  // A project open ended, applied or not (a script that failed ends it early).
  void ProjectOpenCompleted(QString FilePath);

private:
  // Steps of a project open between its hook-free part and the user file, and after it; the
  // first returns false when the script failed and the open ends.
  bool _ApplyOpenedProject(const QString& FilePath);
  void _FinishOpenedProject(const QString& FilePath);
  // A project open shorter than this paints only its end: from the request to the open's end
  // the window's repaints wait, at most this long (then they go on as before).
  enum : int { OPEN_PAINT_HOLD_MS = 100 };
  int _OpenPaintHoldMs = OPEN_PAINT_HOLD_MS; // tests lengthen it
  CPaintHold* _pOpenPaintHold = nullptr;     // made at the first open
  // The file and project command bodies and the watch of the program file.
  void _ConnectProjectHandling();
  // The caches that hold the closing project's program.
  void _ClearProjectCaches();
  // A program file changed on disk is offered for reload once, when the window is activated.
  void _CheckProgramFileChanged();
  void _RunFileOpen(int Id);
  void _RunFileLoad(int Id);
  void _RunSetDevice(int Id);
  void _RunNewProjectWizard(int Id);
  void _RunSetHostIF(int Id);
  void _RunSetTargetIF(int Id);
  void _RunSetTIFSpeed(int Id);
  void _RunSetEndianess(int Id);
  // The target access commands and Show.Memory (CMainWindow_target.cpp).
  void _ConnectTargetCommands();
  void _RunLoadMemory(int Id);
  void _RunShowMemory(int Id);
  // The Show and Watch commands that bring a symbol's place into view (CMainWindow_show.cpp).
  void _RegisterShowCommandBodies();
  // Edit.Color, Edit.Font and Edit.Copy (CMainWindow_edit.cpp).
  void _RegisterEditCommandBodies();
  void _RunEditColor(int Id);
  void _RunEditFont(int Id);
  void _RunEditCopy(int Id);
  // Edit.DisplayFormat and Edit.MemZone: the watched items and windows first, then a
  // register of the first register window.
  void _RunEditDisplayFormat(int Id);
  void _RunEditMemZone(int Id);
  // The register of that name in the first register window; invalid when none.
  QModelIndex _FindRegisterItem(const QString& Name) const;
  // A timestamp format that needs cycle counts falls back to the instruction count while the
  // trace buffer is the trace source (CMainWindow_sysvar.cpp).
  void _CheckTraceTimestampFormat();
  void _RunShowData(int Id);
  void _RunShowSource(int Id);
  void _RunShowSymbolLoc(int Id);
  void _RunShowCallGraph(int Id);
  void _RunShowInstTrace(int Id);
  void _RunShowPointerValue(int Id);
  void _RunWatchCommand(int Id);
  void _RunWatchDialog(int Id);
  // The source window at a location, the name's first occurrence in its line selected.
  void _SelectInSource(int Id, CSrcLoc Loc, const QString& Name, const QString& Text);
  // A pointer expression's non-null value, the symbol it points to and that symbol's size;
  // false after setting the failure text of command Id.
  static bool _ResolvePointerTarget(int Id, const QString& Text, U64* pValue, U32* pSize,
                                    ELF_SYM_HANDLE* pSym);
  // File.SaveProjectAs: the path given (macros expanded) or asked for, ".ydebug" added to a
  // path without extension; result value 1 when saved, 2 when cancelled or not a project path.
  void _RunFileSaveProjectAs(int Id);
  // Saves the project to the path; unless the write failed, the path takes the old one's place
  // in the recent projects and the title follows. CProject::SaveAs's result.
  int _SaveProjectAs(const QString& FilePath);
  QString m_CurrentProgramFile;  // path of the last completed program-file open
  int m_PendingDownloadMode = 0; // DM_DATA while a File.Load waits for its open
  clock_t m_InstCacheStamp = 0;  // code image stamp the instruction cache was cleared for
  bool m_AskingReload = false;   // the reload question of a changed program file is open
  // ---- end of projects and program files ----

  // ---- Services of the main window to the windows and commands (CMainWindow_services.cpp)
  // and its reactions to plug-in changes (CMainWindow_plugins.cpp) ----
public:
  // FONT_APP only: the menu bar and the status bar take the font, the style sheets of the
  // window and of its children are applied again so that they use it.
  void SetFont(int FontID, QFont& Font) override;
  // Offers the action to the debug windows in list order, the main window skipped: the first
  // answer other than -1; -1 when none handles it.
  I64 PerformAction(int ActionID, QVariant v1 = QVariant(), QVariant v2 = QVariant(),
                    QVariant v3 = QVariant(), QVariant v4 = QVariant()) override;
  // The block separators of number texts; the two disassembly preferences re-initialise the
  // core support plug-in.
  void SetPreference(int SysVarID, I64 Value) override;
  // A single-instance debug window by its field, created first when it is one of those made
  // on first use and not made yet; null when it has no dock. Every use that needs the window
  // itself goes through here.
  CWindow* GetDebugWindow(CWindow* CMainWindow::*pField);
  // The timeline and the data and power sampling windows, which reach each other: made
  // together, when one of them is first needed or a target is first connected.
  void MakeTimelineWindows();
  // The instance at Index; null outside the list.
  CWindow* GetRegisterWindow(int Index) const { return m_RegisterWindows.value(Index); }
  CWindow* GetMemoryWindow(int Index) const { return m_MemoryWindows.value(Index); }
  CWindow* GetWatchWindow(int Index) const { return m_WatchWindows.value(Index); }
  CWindow* GetSmartViewWindow(int Index) const { return m_SmartViewWindows.value(Index); }
  // The watch window last focused; the first one when the index is past the end.
  CWindow* GetActiveWatchWindow() const;
  // The displayed symbol of that serial in the watch, locals or globals windows; null if none.
  CSymbol* FindSymbolItemById(U64 SymID) const;
  // Asks to save the project's changes, then has the source window close its documents:
  // 2 when cancelled (or when a save failed), else the documents' answer.
  int CloseAllDocuments();
  // The project's save: "File.SaveProjectAs" with the path; 0, or -1 (the reason logged).
  int SaveProject(const QString& FilePath);

public slots:
  // The core plug-in's description of the last exception, unless the user turned it off.
  void ShowTargetExceptionDialogIfRequired();
  void OnPluginLoaded(QString FilePath, PLUGIN_TYPES Type) override;
  void OnPluginUnloaded(QString FilePath, PLUGIN_TYPES Type) override;
  void OnPluginReconfigured(QString FilePath, PLUGIN_TYPES Type) override;
  // After a plug-in script was loaded: its initialisation and what rests on its type.
  void OnJavaScriptLoaded(QString FilePath);

public:
  // Unloads and loads again a loaded plug-in script: 0, or -1 when none of that path was
  // loaded or the new load failed (a SmartView script is then detached from its windows).
  int ReloadPluginScript(const QString& FilePath);

private:
  // 0 unmodified, the answer to the question (2 Cancel), 1 saved; 2 when the save failed.
  int _AskSaveProjectChanges();
  // The console echoes the commands of the focused instance of a kind only.
  void _OnInstanceFocus(INSTANCE_KIND Kind, QWidget* pNow);
  void _OnMemoryWindowFocus(QWidget* pNow) { _OnInstanceFocus(KIND_MEMORY, pNow); }
  void _OnWatchWindowFocus(QWidget* pNow) { _OnInstanceFocus(KIND_WATCH, pNow); }
  void _OnSmartViewWindowFocus(QWidget* pNow) { _OnInstanceFocus(KIND_SMART_VIEW, pNow); }
  void _ConnectFocusTracking();
  // The RTOS window's captions follow its name.
  void _UpdateRTOSWindowTitles();
  bool _IsDisassemblyForced(U64 Addr) const;
  void _SetActiveCodeWindow(CWindow* pWindow);
  // Starts the simple instruction trace when its source is recorded by the device, else stops
  // it; the scheduling result.
  int _UpdateSimpleInstTrace(bool ForceStop);
  // Every plug-in script goes, the SmartView windows detached first.
  void _UnloadPluginScripts();
  // ---- end of services ----

  // ---- The Window menu, the View menu's sections and sub-menus, the About dialog
  // (CMainWindow_windowmenu.cpp) ----
public:
  // The View menu's section title of a separator number (from 0); empty past the last one.
  static QString GetViewMenuSectionName(int Section);
  // The open debug windows but the main and the source window, by display name; a later
  // window of the same name replaces an earlier one.
  void GetOpenWindows(QMap<QString, CWindow*>& Windows);

public slots:
  // Help.About: the About dialog, modal.
  void ShowAboutDialog();
  // Rebuilds the Window menu: window commands, open windows, document commands, documents.
  void UpdateWindowMenu();
  void AddLayoutGroupToWindowMenu(QMenu* pMenu);
  void AddWindowGroupToWindowMenu(QMenu* pMenu);
  void AddDocLayoutGroupToWindowMenu(QMenu* pMenu);
  void AddDocGroupToWindowMenu(QMenu* pMenu);
  // A window entry shows its window; a document entry brings its document to the front.
  void OnWindowMenuActionTriggered(QAction* pAction);
  // The sub-menus of the multi-instance kinds' View menu entries: made once, rebuilt on show.
  void SetupMenuViewMemory() { _SetupMenuView(KIND_MEMORY); }
  void SetupMenuViewRegisters() { _SetupMenuView(KIND_REGISTERS); }
  void SetupMenuViewWatchedData() { _SetupMenuView(KIND_WATCH); }
  void SetupMenuViewSmartView() { _SetupMenuView(KIND_SMART_VIEW); }
  void UpdateMenuViewMemory() { _UpdateMenuView(KIND_MEMORY); }
  void UpdateMenuViewRegisters() { _UpdateMenuView(KIND_REGISTERS); }
  void UpdateMenuViewWatchedData() { _UpdateMenuView(KIND_WATCH); }
  void UpdateMenuViewSmartView() { _UpdateMenuView(KIND_SMART_VIEW); }

private:
  // Titles the View menu's sections, then sets up the four sub-menus; once, at construction.
  void _LabelViewMenuSections();
  // The Window menu's entry of a window: its display name, with the View menu's mnemonic.
  QAction* _CreateWindowMenuEntry(CWindow* pWindow, QMenu* pMenu);
  void _SetupMenuView(INSTANCE_KIND Kind);
  void _UpdateMenuView(INSTANCE_KIND Kind);
  void _ConnectWindowMenu();
  // ---- end of the Window menu ----

  // ---- Selections, events, focus, close and quit (CMainWindow_selection.cpp,
  // CMainWindow_input.cpp) and the Window commands (CMainWindow_wincmd.cpp) ----
public slots:
  // Each primes the context commands with the selected object, then refreshes the actions.
  void OnSrcLocSelected(CSrcLoc Location, int Type = 0) override;
  void OnSymbolSelected(U64 SymID) override;
  void OnFuncSelected(ELF_SYM_HANDLE ElfHandle) override;
  void OnInstSelected(U64 Addr) override;
  // The backtrace position shared by the trace windows.
  void OnBacktraceSelected(I64 StackPos) override;
  void OnBacktraceSelectionChanged(I64 StackPos) override;
  void OnBacktraceModeChanged(bool IsActive);
  // Keys of the application's event filter: true when the key was taken.
  bool OnKeyPressed(QObject* pSource, QKeyEvent* pEvent);
  void OnContextMenuEvent(QContextMenuEvent* pEvent);
  void OnWindowClicked(QObject* pSource, QPoint Pos, int Button);
  void OnTabBarClicked(QTabBar* pTabBar, QPoint Pos, int Button);
  void OnFocusChanged(QWidget* pOld, QWidget* pNew) override;
  // With true: the application was activated.
  void OnFocusChanged(bool HasFocus) override;
  // A closed instance leaves its kind's list.
  void OnWindowClosed(CWindow* pWindow) override;
  void OnWindowClosed(QCloseEvent* pEvent);
  void OnDragEnter(QDragEnterEvent* pEvent) override;
  void OnDragDrop(QDropEvent* pEvent) override;

public:
  CWindow* _FindWindow(const QString& Text, bool VisibleOnly);
  static CWindow* _GetFocusWindow();
  // An alias shortcut may reach the action from the window that holds the focus.
  static bool _IsActionInFocusedWindow(CMainWindow* pMain, QAction* pAction);
  // The watched-data, locals and globals windows of the window list, in list order.
  QList<CSymbolsWindow*> GetSymbolsWindows() const;
  // 0 set or already set, -1 not a model-view window or no such item.
  int ApplyItemDisplayFormat(CWindow* pWindow, QString Name, int Format);
  // Fonts 0 to 10 to the window; font 0 to its dock as well.
  void ApplyGUIFontsToDebugWindow(CWindow* pWindow);
  // The fonts to the main window, then to every other debug window (CMainWindow_edit.cpp).
  void ApplyGUIFontsToDebugWindows();
  // Preferences 42 to 117 to the main window, then to every other debug window
  // (CMainWindow_sysvar.cpp).
  void ApplyUserPreferencesToDebugWindows();
  // The search text of Find command Id: its argument, else the focused window's selection,
  // else its word under the cursor; stored back as the call's argument.
  static QString GetFindText(int Id);

private:
  void _OnMousePress(QObject* pWatched, QMouseEvent* pEvent);
  void _OnPaintEvent(QObject* pWatched);
  bool _RouteContextMenu(QObject* pWatched, QContextMenuEvent* pEvent);
  void _EmitBacktraceForFocus(CWindow* pOld, CWindow* pNew);
  // Quit: the queued device jobs dropped, the device thread ended.
  void _StopDeviceThread();
  // Close with a session: asks to stop it; the window closes after the disconnect.
  void _StopSessionBeforeClose(QCloseEvent* pEvent);
  void _RegisterWindowCommandBodies();
  CWindow* _GetClosedInstance(const QString& Text);
  void _RunWindowShow(int Id);
  void _RunWindowClose(int Id);
  void _RunWindowDock(int Id, bool Float);
  void _RunWaitForUpdate(int Id);
  void _ExecuteWindowShow(const QString& Text);
  CWindow* m_LastStatusWindow = nullptr; // the window whose status text was shown last
  bool m_HidingAll = false;              // HideAllWindows is under way
  // ---- end of selections, events and Window commands ----

protected:
  void closeEvent(QCloseEvent* pEvent) override;

private:
  static void _RegisterMetaTypes();
  static void _InitCore();
  void _InitGui();
  void _CreateResetPanel();
  void _CreateConnectPanel();
  void _CreateStatusBar();
  void _AddActionsToWindow();
  void _InitMenus();
  void _CreateDebugWindows();
  void _CreateSingleWindow(int Row);
  // The window of a single-instance row: made (or the class's instance taken) and put in its
  // dock; null without a dock.
  CWindow* _PlaceSingleWindow(int Row);
  // A window created on first use joins the windows as the ones made at start-up did.
  void _JoinLateWindow(CWindow* pWindow);
  // Makes the window of a first-use row still to be made; nothing for another field.
  void _MakePendingWindow(CWindow* CMainWindow::*pField);
  // Creates the windows still to be created that the text names (Window.Show, the window
  // commands), or every one of them with All.
  void _CreateWindowsNamed(const QString& Text, bool All = false);
  // Preferences 42 to 117 to one window made after the others.
  void _ApplyUserPreferencesToWindow(CWindow* pWindow);
  // Creates the windows still to be created that a per-user file opens.
  void _CreateWindowsOfUserFile(const CUserFile& File);
  // Creates the window still to be created whose dock is being shown.
  void _OnPendingDockShown(QObject* pDock);
  // Creates the window still to be created whose Window.Show action this is.
  void _CreateWindowOfAction(QAction* pAction);
  // What the Update of the k-th window still to be made would have done for the session.
  void _UpdateUnmadeWindow(int k);
  // The settings store's header state of a model-view window.
  void _RestoreTableHeaderState(CWindow* pWindow);
  void _CreateTimers();
  void _ConnectSignals();
  void _ConnectAllWindows();
  void _SetSeparatorStyle();
  void _LogProbeLibraryPath();
  void _AddInstance(INSTANCE_KIND Kind);
  void _RemoveInstance(INSTANCE_KIND Kind, CWindow* pWindow);
  void _RegisterCommandBodies();
  void _InstallQuickFind(); // the Find commands and the quick find popup's services
  // The register windows' host functions and the project's register window hooks.
  void _InstallRegisterHost();
  // The CPU register description file of the device's core, added when the first register
  // window has none (CMainWindow_registers.cpp).
  void _LoadDefaultCpuRegFile();
  static void _RunAddSvdFile(int Id); // Project.AddSvdFile
  // Target.LoadMemoryMap and Target.AddMemorySegment (CMainWindow_memmap.cpp).
  void _RegisterMemMapCommandBodies();
  void _ResetMemoryMap(); // emptied with its selection in the memory usage window
  // The project's register files brought from the old core's CPU file to the new core's, with
  // every register window reloaded; nothing while OnProjectLoad runs.
  void _ReplaceCpuRegisterFiles(int OldCoreId, int NewCoreId);
  QList<CWindow*>& _GetInstances(INSTANCE_KIND Kind);
  // The kind's instance names: this, a blank and the position from 1.
  static const char* _GetInstanceBaseName(INSTANCE_KIND Kind);
  int* _GetActiveIndex(INSTANCE_KIND Kind);

  Ui_MainWindow m_Ui;                   // the form: actions, menus, tool bars, status bar, docks
  Ui_SplitPanel m_ResetPanel;           // reset split button of the Debug tool bar
  Ui_SplitPanel m_ConnectPanel;         // connect split button of the Debug tool bar
  int m_Perspective = 2;                // 0 Edit, 1 Debug, 2 none applied yet
  int m_DockTabIndex = -1;              // dock tab last clicked or moved to
  int m_PrevDockTabIndex = -1;          // dock tab index at the last tab-bar update
  int m_LoadPending = 0;                // 1 while a File.Load waits for its program file
  U32 m_ProgramOpenFlags = 0;           // bit 0 opened at the user's request, bit 1 reloaded
  int m_ActiveMemoryWindow = 0;         // index in m_MemoryWindows of the last focused one
  int m_ActiveWatchWindow = 0;          // index in m_WatchWindows of the last focused one
  int m_ActiveSmartViewWindow = 0;      // index in m_SmartViewWindows of the last focused one
  bool m_RestoreFullScreen = false;     // full-screen mode saved with the perspective
  bool m_RestoreMaximized = false;      // maximized mode saved with the perspective
  int m_LastWindowState = -1;           // window state last applied or seen
  bool m_RestoringState = false;        // the layout is being restored or saved
  bool m_IgnoreStateChange = false;     // set and cleared with m_RestoringState
  double m_aColumnShares[2] = {};       // left, right column widths over the window's, kept
                                        // before it narrowed; 0 when not kept
  int m_SharesWidth = 0;                // the window's width they were measured at
  I64 m_ProgramOpenStartMs = 0;         // when the last program-file open started
  U64 m_BinLoadAddr = ~0ULL;            // load address of a binary program file; all ones: none
  QWidget* m_LastFocusWidget = nullptr; // the widget that lost the focus last
  CWindow* m_LastFocusWindow = nullptr; // the debug window that contained it
  QDockWidget* m_ClickedDock = nullptr; // the dock whose tab was clicked last
  QStringList m_RecentProjects;         // recent project paths
  QStringList m_RecentPrograms;         // recent program-file paths
  QString m_DefaultDir;                 // default folder of the file dialogs
  QByteArray m_DockStateFullScreen;     // dock layout saved in full-screen mode
  QByteArray m_DockState;               // dock layout saved in normal mode
  QByteArray m_DockStateMaximized;      // dock layout saved in maximized mode
  QByteArray m_WindowGeometry;          // window geometry saved in normal mode
  CTimer* m_TabBarUpdateTimer = nullptr;
  CTimer* m_WindowShownTimer = nullptr;
  CTimer* m_TargetHaltedTimer = nullptr;
  I64 m_AfterHaltDue = -1; // clock time the after-halt processing is due, -1 when none is
  CTimer* m_OnlineUpdateTimer = nullptr;
  CTimer* m_StateRestoreTimer = nullptr;
  CTimer* m_StateSaveTimer = nullptr;
  QList<CWindow*> m_Windows;                // every debug window, the main window first
  QList<CDockWindow*> m_Docks;              // every dock window of the main window
  QList<QToolBar*> m_ToolBars;              // the main window's tool bars
  QMap<QAction*, CWindow*> m_WindowActions; // a Window.Show action and the window it shows
  CStatusBar* m_StatusBar = nullptr;
  CDeviceEventWorker* m_DeviceEventWorker = nullptr;
  // The single-instance windows; a window made on first use is null until then.
  CWindow* m_GlobalsWindow = nullptr;
  CWindow* m_LocalsWindow = nullptr;
  CWindow* m_FunctionsWindow = nullptr;
  CWindow* m_CallGraphWindow = nullptr;
  CWindow* m_MemoryUsageWindow = nullptr;
  CWindow* m_SourceFilesWindow = nullptr;
  CWindow* m_DisassemblyWindow = nullptr;
  CWindow* m_CallStackWindow = nullptr;
  CWindow* m_FindResultsWindow = nullptr;
  CWindow* m_ConsoleWindow = nullptr;
  CWindow* m_TerminalWindow = nullptr;
  CWindow* m_BreakpointWindow = nullptr;
  CWindow* m_SourceWindow = nullptr;
  CWindow* m_RTOSWindow = nullptr;
  CWindow* m_TimelineWindow = nullptr;
  CWindow* m_DataSamplingWindow = nullptr;
  CWindow* m_PowerSamplingWindow = nullptr;
  CWindow* m_CodeProfileWindow = nullptr;
  CWindow* m_InstTraceWindow = nullptr;
  // Rows of the window table whose window is created when first used and is not yet, in table
  // order; each holds a null entry of m_Windows at its place, in the same order.
  QList<int> m_PendingRows;
  QObject* m_PendingDockFilter = nullptr; // sees the docks of those rows being shown
  bool m_DebugWindowsCreated = false;     // the start-up windows exist and took the preferences
  // The application font the style sheets were last worked out with (at first the one the
  // window was made under): SetFont restyles only when it differs.
  QFont m_StyledFont;
  // The preference (true) and system variable (false) broadcasts the windows heard since the
  // first show, in order, the last of each id only: a window made later hears them then.
  struct HEARD_EDIT {
    bool IsPreference; // SetPreference, else OnSysVarChanged
    int Id;            // the variable
    I64 Value;         // its value then
  };
  QList<HEARD_EDIT> m_HeardEdits;
  void _NoteHeardEdit(bool IsPreference, int Id, I64 Value);
  QList<CWindow*> m_RegisterWindows;  // Registers instances, first created first
  QList<CWindow*> m_MemoryWindows;    // Memory instances
  QList<CWindow*> m_WatchWindows;     // Watched Data instances
  QList<CWindow*> m_SmartViewWindows; // smart-view instances
  bool _WindowShownStarted = false;   // the first paint started m_WindowShownTimer
  bool _GuiInitComplete = false;      // the window-shown handler ran
};
