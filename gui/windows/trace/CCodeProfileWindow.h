// CCodeProfileWindow: the "Code Profile" window. It shows the profile tree of
// CCodeProfileDataModel in a tree view with bars drawn by CCodeProfileItemDelegate, keeps the
// profile current while the target runs (statistics reads on streaming probes with Trace Pins,
// simple-trace fetches otherwise), and turns every filter wish into one of the Profile.* and
// Coverage.* commands. One window exists; its model is the program's profile model.
// GUI thread only.
#pragma once

#include <QElapsedTimer>
#include <QStringList>

#include "gui/framework/CModelViewWindow.h"
#include "gui/windows/trace/CCodeProfileDataModel.h"

class CCodeProfileItemDelegate;
class CSortFilter;
class CTickSource;
struct VIEW_TRACE_READ;
class QMenu;

// Modes of the filter dialog.
enum CP_FILTER_DIALOG_MODE : int {
  CPFD_INCLUDE = 0,      // include pattern
  CPFD_EXCLUDE = 1,      // exclude pattern
  CPFD_SHOW_FILTERS = 2, // the filters in force and the command history
};

// What the include or exclude dialog returns.
struct CP_FILTER_DIALOG_RESULT {
  QString Filter;        // the pattern
  bool Coverage = false; // the coverage box was checked
  bool Load = false;     // the load box was checked
  bool Include = false;  // include mode
  bool Accepted = false; // closed with Ok
};

class CCodeProfileWindow : public CModelViewWindow {
  Q_OBJECT
public:
  // Its rows show breakpoint marks: a breakpoint change repaints it.
  bool DrawsBreakpointMarks() override { return true; }
  // The form's actions, in the order they are added to the window and the view.
  enum CP_ACTION : int {
    CPA_RESET,                 // actionCPReset
    CPA_FILE_OPEN,             // actionCPFileOpen
    CPA_GROUP_BY_FILES,        // actionCPGroupBySrcFile
    CPA_SORT_WITH_FILTER,      // actionCPSortWithFilter
    CPA_PARENT_RELATIVE,       // actionCPParentRelativeLoad
    CPA_SHOW_LOAD,             // actionCPShowLoad
    CPA_SHOW_COVERAGE,         // actionCPShowCoverage
    CPA_TOGGLE_FILTERS,        // actionCPToggleFilters
    CPA_SHOW_FILTERS,          // actionCPShowFilters
    CPA_REMOVE_ALL_FILTERS,    // actionCPRemoveAllFilters
    CPA_SHOW_IN_SOURCE,        // actionCPShowInSource
    CPA_SHOW_IN_DASM,          // actionCPShowInDisassembly
    CPA_EXCLUDE_FROM_LOAD,     // actionCPExcludeFromLoad
    CPA_EXCLUDE_FROM_COV,      // actionCPExcludeFromCov
    CPA_PROFILE_EXCLUDE,       // actionProfileExclude
    CPA_PROFILE_INCLUDE,       // actionProfileInclude
    CPA_PROFILE_RESET,         // actionProfileReset
    CPA_COVERAGE_EXCLUDE,      // actionCoverageExclude
    CPA_COVERAGE_EXCLUDE_NOPS, // actionCoverageExcludeNOPs
    CPA_COVERAGE_INCLUDE,      // actionCoverageInclude
    CPA_NUM_ACTIONS
  };

  explicit CCodeProfileWindow(QWidget* pParent = nullptr, int Flags = 0);
  ~CCodeProfileWindow() override;

  // The window, created with that parent when it does not exist yet.
  static CCodeProfileWindow* GetInstance(QWidget* pParent = nullptr);
  static CCodeProfileWindow* GetIfCreated();
  // Milliseconds since the epoch (poll and refresh times, the model's throttle) and of a
  // monotonic clock (the view's run clock); null restores the system clocks.
  typedef I64 CLOCK_FUNC();
  static void SetClocks(CLOCK_FUNC* pfEpochMs, CLOCK_FUNC* pfMonotonicMs);
  // The program file of the open project; installed by the application, null: none.
  typedef QString PROGRAM_FILE_FUNC();
  static PROGRAM_FILE_FUNC* s_pfProjectProgramFile;
  // The project file's path, and the path of a source file as the Source Files window found
  // it (empty when unknown); installed by the application, null: none.
  static PROGRAM_FILE_FUNC* s_pfProjectFilePath;
  typedef QString SOURCE_FILE_FUNC(U32 FileNo);
  static SOURCE_FILE_FUNC* s_pfResolvedSourcePath;
  // The filter command history, oldest first.
  static QStringList& FilterCmdHistory();

  QAction* Action(CP_ACTION a) const { return _apActions[a]; }
  // The command actions (those a script or the console runs: Profile.*, Coverage.*) made for
  // a window still to come, children of pOwner and bound to their commands; the window made
  // later takes them as its own. The include commands start disabled, as with no filters.
  static QList<QAction*> MakeCommandActions(QWidget* pOwner);
  // Runs the slot of one of the window's actions (a command action made before the window).
  void RunCommandAction(QAction* pAction);
  // The source and disassembly windows' reset: asks, then resets the profile, through the
  // window when it exists.
  static void AskAndResetProfile();
  CCodeProfileDataModel* GetModel() const { return _pModel; }
  // Counters cleared (the view's profile and its run clock), statistics recomputed and
  // announced, live-update state reset.
  void _ResetProfileData();
  // The live update's last statistics total back to 0.
  void _ResetRunTime();
  CCodeProfileItemDelegate* GetDelegate() const { return _pDelegate; }
  // The export runner of the Export.CodeProfile command: a dialog that is never shown writes
  // the file; false when it could not be written.
  static bool RunExport(QWidget* pParent, QString FilePath, int& Options, QString Items);
  // The bodies of Export.CodeProfile and Profile.ExportCSV.
  static void RegisterExportCommands();
  // Addresses of the no-operation instructions just before a data area or a function's end.
  QList<U64> FindTrailingNOPs();

  // ---- Window operations ----
  void Clear() override;
  void Init() override;
  void SetPreference(int SysVarID, I64 Value) override;
  void Update(U64 NewPC, U8 StatusPC) override;
  QString GetEmptyWindowText(DEBUG_STATES State) override;
  QString GetEmptyWindowButtonText(DEBUG_STATES State) override;
  QString GetStatusText() override;
  bool IsEmpty() override;
  // The view's statistics poll asks for statistics.
  bool IsUpdating() override;
  // The live refresh, a follower of the acquisition tick: every 100 ms while the trace runs or
  // new counts are still to be shown.
  CTickSource* GetLiveRefresh() const { return _pRefresh; }
  void OnDeviceResumeDone(I32 ResumeMode) override;
  QList<int> GetUserSettings() override;
  int GetUserSetting(QString Name) override;
  QString GetUserSettingName(int Setting) override;
  QString GetUserSettingValueStr(int Setting) override;
  bool SetUserSetting(QString Name, QString ValueStr) override;
  void OnDebugSnapshotLoaded() override;
  void OnProjectFileOpened(QString FileName) override;
  void OnInstCacheUpdated() override;
  void OnContextMenuRequested(QPoint Pos) override;
  void OnEmptyWindowButtonClicked() override;
  void UpdateActions() override;
  bool IsFlat() override;
  void OnUpdateTimerTimeout() override;
  void OnItemAboutToExpand(const QModelIndex& Index, bool& Continue) override;
  void OnItemClicked(const QModelIndex& Index) override;
  void OnItemActivated(const QModelIndex& Index) override;
  QList<QAction*> GetContextMenuActions() override;
  // The context menu's entries for a model item (for the menu and its tests).
  void BuildContextMenu(QMenu* pMenu, const CCodeProfileItem& Item);

  // ---- Device events ----
  void OnDeviceConnectDone(I32 ConnectMode) override;
  void OnDeviceStartInstTraceDone() override;
  void OnDeviceStopInstTraceDone() override;

public slots:
  void OnActionFileOpenTriggered();
  void OnActionShowFiltersTriggered();
  void OnActionGroupBySrcFileTriggered();
  void OnActionResetTriggered();
  void OnActionRemoveAllFiltersTriggered();
  void OnActionExportTriggered() override;
  void OnActionSortWithFilterTriggered();
  void OnActionParentRelativeLoadTriggered();
  void OnActionShowProfileInSrcTriggered();
  void OnActionShowProfileInDasmTriggered();
  void OnActionToggleFiltersTriggered();
  void OnActionExcludeDialogTriggered();
  void OnActionIncludeDialogTriggered();
  void OnActionExcludeFromLoadTriggered();
  void OnActionExcludeFromCovTriggered();
  void OnActionProfileExcludeTriggered();
  void OnActionProfileIncludeTriggered();
  void OnActionProfileResetTriggered();
  void OnActionCoverageExcludeTriggered();
  void OnActionCoverageExcludeNOPsTriggered();
  void OnActionCoverageIncludeTriggered();
  void ClearDataWithNotification();
  void OnTableColFilteredEdited(int Col);

protected:
  void CatchUpHidden() override;

private:
  // The live-update state.
  struct LIVE_STATE {
    I64 LastRefreshMs = 0;   // epoch ms of the last refresh check
    U64 RememberedTotal = 0; // total fetch count after the last refresh
    U64 LastDataFetches = 0; // data-range fetches at the last refresh
  };

  void _BuildForm();
  void _ConnectSlots();
  CCodeProfileItem& _CurrentItem();
  void _ReSort();
  void _SetViewOption(U32 Option, bool On);
  void _ExecCommandWithArg(int Id, const QString& Arg);
  // Filters.
  void _RunFilterCommand(int Include, int Kind);
  void _RunFilterDialogFor(int Mode);
  CP_FILTER_DIALOG_RESULT _RunFilterDialog(int Mode, const QString& Preset);
  void _ToggleExcludedFrom(int Kind, bool Wanted);
  // Live update.
  void _WakeRefresh();
  void _ShowNewCounts();
  void _OnTraceRead(const VIEW_TRACE_READ& Read);
  void _RefreshFromLiveData();
  // "%d.%03d ms" of a stopwatch: whole milliseconds and thousandths.
  static QString _ElapsedText(const QElapsedTimer& Watch);

  QAction* _apActions[CPA_NUM_ACTIONS] = {};
  CCodeProfileDataModel* _pModel = nullptr;       // the data model, owned
  CCodeProfileItemDelegate* _pDelegate = nullptr; // the view's delegate
  LIVE_STATE _Live;                               // the live update
  CTickSource* _pRefresh = nullptr;               // runs OnUpdateTimerTimeout, owned
  QString _LastProgramFile;                       // program file last opened here
  bool _ExportFromDialog = false;                 // the window's dialog runs the export
};
