// CMainWindow: the application's main window and the hub of the GUI. A debug window itself
// (CWindow), it builds the form, creates every debug window in its dock, keeps the lists of
// windows, docks and tool bars the commands work on, runs six timers and is the debug
// session's main listener, with its own device-event worker.
//
// One instance exists, made by GetInstance; GUI thread only.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "app/mainform.h"
#include "gui/framework/CWindow.h"

class CDeviceEventWorker;
class CStatusBar;
class CTimer;

class CMainWindow : public CWindow {
  Q_OBJECT
  friend class CMainWindowTest;   // white-box tests read the fields
  friend class CMainWindowTables; // the window tables point at the fields
  friend class CMainWindowTimers; // so does the timer table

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
  void InitComplete();

public slots:
  void AddRegisterWindow() { _AddInstance(KIND_REGISTERS); }
  void AddMemoryWindow() { _AddInstance(KIND_MEMORY); }
  void AddWatchWindow() { _AddInstance(KIND_WATCH); }
  void AddSmartViewWindow() { _AddInstance(KIND_SMART_VIEW); }
  void RemoveRegisterWindow(CWindow* pWindow) { _RemoveInstance(KIND_REGISTERS, pWindow); }
  void RemoveMemoryWindow(CWindow* pWindow) { _RemoveInstance(KIND_MEMORY, pWindow); }
  void RemoveWatchWindow(CWindow* pWindow) { _RemoveInstance(KIND_WATCH, pWindow); }
  void RemoveSmartViewWindow(CWindow* pWindow) { _RemoveInstance(KIND_SMART_VIEW, pWindow); }

  void OnOnlinePeriodicUpdateTimerTimeout() {}
  void OnWindowStateRestoreTimeout() {}
  void OnWindowStateSaveTimeout() {}
  void OnTabBarUpdateTimerTimeout() {}
  void OnTargetHaltedAndTOElapsed() {}
  // After the first paint: the separator style, the probe library line, the windows'
  // connections; then InitComplete.
  void OnWindowShown();
  void OnSysVarResetModeChanged(int Mode);
  void OnSysVarConnectModeChanged(int Mode);
  // The event loop is about to end: the appearance and the preferences are written to the
  // settings store, the system variables reset, the device thread stopped, the core plug-in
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
  void _CreateTimers();
  void _ConnectSignals();
  void _ConnectAllWindows();
  void _SetSeparatorStyle();
  void _LogProbeLibraryPath();
  void _AddInstance(INSTANCE_KIND Kind);
  void _RemoveInstance(INSTANCE_KIND Kind, CWindow* pWindow);
  QList<CWindow*>& _GetInstances(INSTANCE_KIND Kind);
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
  CTimer* m_OnlineUpdateTimer = nullptr;
  CTimer* m_StateRestoreTimer = nullptr;
  CTimer* m_StateSaveTimer = nullptr;
  QList<CWindow*> m_Windows;                // every debug window, the main window first
  QList<CDockWindow*> m_Docks;              // every dock window of the main window
  QList<QToolBar*> m_ToolBars;              // the main window's tool bars
  QMap<QAction*, CWindow*> m_WindowActions; // a Window.Show action and the window it shows
  CStatusBar* m_StatusBar = nullptr;
  CDeviceEventWorker* m_DeviceEventWorker = nullptr;
  // The single-instance windows; windows not built yet are named placeholders.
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
  QList<CWindow*> m_RegisterWindows;  // Registers instances, first created first
  QList<CWindow*> m_MemoryWindows;    // Memory instances
  QList<CWindow*> m_WatchWindows;     // Watched Data instances
  QList<CWindow*> m_SmartViewWindows; // smart-view instances
  bool _WindowShownStarted = false;   // the first paint started m_WindowShownTimer
  bool _GuiInitComplete = false;      // the window-shown handler ran
};
