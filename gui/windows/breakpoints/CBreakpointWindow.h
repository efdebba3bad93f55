// CBreakpointWindow: the one window through which breakpoints, data breakpoints, tracepoints
// and the vector catch reach the target. It answers the location services that other windows
// and the Break commands use (location texts, lookups, icons, moving breakpoints after an
// edit), turns requests into device jobs, counts the jobs still pending so that scripts can
// wait for it, and answers the device's events (job completions, connection, halt, reset,
// condition requests). GUI thread only.
//
// Its two panes, in a vertical splitter: the breakpoints view over CBreakpointsDataModel and the
// vector-catch view over CVectorCatchDataModel. Its 30 actions (consecutive rows of the action
// table from actionBPSet on) work on the current records that the last selection, in this
// window or another one, denotes.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "core/srcloc.h"
#include "core/types.h"
#include "device/devbp.h"
#include "gui/framework/CModelViewWindow.h"
#include "gui/windows/breakpoints/CBreakpoint.h"
#include "gui/windows/breakpoints/CBreakpointsDataModel.h"
#include "gui/windows/breakpoints/CVectorCatchDataModel.h"
#include "script/action_table.h"

class CDevice;
class CInputDialog;
class CFilterHeaderView;
class CTreeView;
class QAction;
class QFrame;
class QSplitter;

enum : I32 {
  BPWIN_MAX_JOB_RECORDS = DEVBP_LIST_SIZE, // addresses or records one job carries at most
  BPWIN_MOVE_LINE_LIMIT = 1000,            // lines searched for the next line with code
};

// The window's actions, in id order: the id of each is BPWIN_FIRST_ACTION_ID + its index.
enum BPWIN_ACTION : int {
  BPA_SET,              // actionBPSet
  BPA_CLEAR,            // actionBPClear
  BPA_ENABLE,           // actionBPEnable
  BPA_DISABLE,          // actionBPDisable
  BPA_EDIT_DIALOG,      // actionBPEditDialog
  BPA_SET_DIALOG,       // actionBPSetDialog
  BPA_CLEAR_ALL_BP,     // actionBPClearAllBP
  BPA_SET_WP,           // actionBPSetWP
  BPA_CLEAR_WP,         // actionBPClearWP
  BPA_ENABLE_WP,        // actionBPEnableWP
  BPA_DISABLE_WP,       // actionBPDisableWP
  BPA_EDIT_DIALOG_WP,   // actionBPEditDialogWP
  BPA_SET_DIALOG_WP,    // actionBPSetDialogWP
  BPA_CLEAR_ALL_WP,     // actionBPClearAllWP
  BPA_SET_START_TP,     // actionBPSetStartTP
  BPA_CLEAR_START_TP,   // actionBPClearStartTP
  BPA_ENABLE_START_TP,  // actionBPEnableStartTP
  BPA_DISABLE_START_TP, // actionBPDisableStartTP
  BPA_SET_STOP_TP,      // actionBPSetStopTP
  BPA_CLEAR_STOP_TP,    // actionBPClearStopTP
  BPA_ENABLE_STOP_TP,   // actionBPEnableStopTP
  BPA_DISABLE_STOP_TP,  // actionBPDisableStopTP
  BPA_SET_DIALOG_TP,    // actionBPSetDialogTP
  BPA_CLEAR_ALL_TP,     // actionBPClearAllTP
  BPA_ENABLE_ALL,       // actionBPEnableAll
  BPA_DISABLE_ALL,      // actionBPDisableAll
  BPA_SET_VC,           // actionBPSetVC
  BPA_CLEAR_VC,         // actionBPClearVC
  BPA_CLEAR_ALL_VC,     // actionBPClearAllVC
  BPA_TOGGLE_VIEW_VC,   // actionBPToggleViewVC
  BPWIN_NUM_ACTIONS
};
enum : int {
  BPWIN_FIRST_ACTION_ID = ACTION_ID("actionBPSet"), // command id of BPA_SET
  BPWIN_ACTION_SET = BPWIN_FIRST_ACTION_ID,
  BPWIN_ACTION_CLEAR = ACTION_ID("actionBPClear"),
  BPWIN_ACTION_ENABLE = ACTION_ID("actionBPEnable"),
  BPWIN_ACTION_DISABLE = ACTION_ID("actionBPDisable"),
  BPWIN_NUM_TEXT_ACTIONS = BPA_DISABLE_ALL + 1, // BPA_SET to BPA_DISABLE_ALL: two texts each
  BPWIN_DEFAULT_SPLITTER_POS = 500050,          // 50 and 50 pixels: equal halves
  BPWIN_COLLAPSED_SPLITTER_POS = 100,           // vector-catch pane collapsed
};

static_assert(BPWIN_ACTION_CLEAR == BPWIN_FIRST_ACTION_ID + BPA_CLEAR &&
                  BPWIN_ACTION_DISABLE == BPWIN_FIRST_ACTION_ID + BPA_DISABLE &&
                  ACTION_ID("actionBPDisableAll") == BPWIN_FIRST_ACTION_ID + BPA_DISABLE_ALL &&
                  ACTION_ID("actionBPToggleViewVC") == BPWIN_FIRST_ACTION_ID + BPA_TOGGLE_VIEW_VC,
              "the window's actions are rows of the action table in BPWIN_ACTION order");

class CBreakpointWindow : public CModelViewWindow {
  Q_OBJECT
public:
  // The window, made with the parent on the first call; later parents are ignored.
  static CBreakpointWindow* GetInstance(QWidget* pParent = nullptr);
  // The window when it exists, else null.
  static CBreakpointWindow* GetIfCreated();
  ~CBreakpointWindow() override;

  QString GetName() override { return QStringLiteral("Break & Tracepoints"); }
  QString GetClearAllPostfix() override;
  QString GetEmptyWindowText(DEBUG_STATES State) override;
  bool IsEmpty() override { return false; }
  bool IsFlat() override { return BPModel.IsFlat(); }
  void SetPreference(int SysVarID, I64 Value) override;
  void ShowContextMenu(QPoint Pos) override;
  QList<QAction*> GetContextMenuActions() override;
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

protected:
  // The stored pane sizes apply once the splitter has its real height, as shares of it.
  void resizeEvent(QResizeEvent* pEvent) override;
  void showEvent(QShowEvent* pEvent) override;

public:
  // The action of an index of BPWIN_ACTION.
  QAction* GetAction(int Index) const { return m_apActions[Index]; }
  CTreeView* GetVectorCatchView() const { return m_pVCView; }
  QSplitter* GetSplitter() const { return m_pSplitter; }
  // The pane sizes packed as first + 10000 x second, a missing size counting 0; and back.
  int _GetSplitterPos() const;
  void _SetSplitterPos(int Value);
  void _ShowVectorCatchPane(bool Show);
  // The texts of BPA_SET to BPA_DISABLE_ALL: short after the window's own selection or menu, else
  // long.
  void UpdateActionTexts();
  void UpdateAllActions();
  void UpdateBPActions();
  void UpdateWPActions();
  void UpdateTPActions();
  void UpdateVCActions();
  // The extra actions of the enabled breakpoint at PC: script function, console line, popup.
  void RunBPActions(U64 PC);
  // The data breakpoint dialog on Record; accepted, Record takes its result and one Set or Edit
  // command runs.
  void ShowWatchpointDialog(QWidget* pParent, CWatchpoint& Record, bool Edit);
  // The properties dialog on the current breakpoint; accepted, the edit is applied.
  void ShowBreakpointEditDialog();

  // Services of the main window, installed by it: the expression text of the symbol item a
  // symbol window shows for an id (empty when none), and the run of a project script function.
  typedef QString SYMBOL_TEXT_FUNC(U64 SymID);
  typedef int SCRIPT_FUNC(const QString& FuncName);
  static void SetMainWindowHooks(SYMBOL_TEXT_FUNC* pfSymbolText, SCRIPT_FUNC* pfScriptFunc);

  // ---- Location services ----
  U64 GetAddrFromText(const QString& Text);
  CSrcLoc GetSrcLocFromText(const QString& Text, QString& Error);
  CBreakpoint GetBPByAddr(U64 Addr) const { return BPModel.GetBPByAddr(Addr); }
  CBreakpoint GetBPBySrcLoc(const CSrcLoc& Loc) const { return BPModel.GetBPBySrcLoc(Loc); }
  CBreakpoint GetBPByLocationText(const QString& Text);
  QList<CBreakpoint> GetBPs(bool SkipLineParts) const;
  CBreakpoint GetAddrBPOnSrcLine(const CSrcLoc& Loc) const;
  // The icon of a row that shows Addr (by source line or by address); invalid when none.
  QVariant GetBPIcon(U64 Addr, bool BySrcLoc) const;
  // The icon file name for a source line's row, or an address row; empty when none.
  QString GetSrcLocBPIconName(const CSrcLoc& Loc) const;
  QString GetAddrBPIconName(U64 Addr) const;
  bool IsBPOnSrcLoc(const CSrcLoc& Loc, I32 State, I32 Type) const;
  bool IsBPOnAddr(U64 Addr, I32 State, I32 Type) const;
  QList<CWatchpoint> GetWPs() const { return BPModel.GetWPs(); }
  QList<CWatchpoint> GetWPsByAddr(U64 Addr) const;
  // The data breakpoints a command's argument list names.
  QList<CWatchpoint> GetWPsMatching(const QStringList& Args) const;
  QList<TP> GetTPs() const { return BPModel.GetTPs(); }
  // The tracepoint a location text names: by address, else by source line; the empty record
  // when none.
  TP GetTPByLocationText(const QString& Text) const;
  // The first record, or the default record when the list is empty.
  static CWatchpoint _FirstWPOrDefault(const QList<CWatchpoint>& List);
  void ShiftSrcLocBPs(const CSrcLoc& EditLoc, int LineDelta);
  static CSrcLoc _MoveToLineWithCode(const CSrcLoc& Loc);
  // The addresses where the location's line begins, in the symbol database's order.
  static QList<U64> GetSrcLocCodeAddrs(const CSrcLoc& Loc);

  // ---- Target operations ----
  void SetBPOnSrcLoc(const CSrcLoc& Loc, I32 State, I32 Type);
  void SetBPOnAddrAsync(U64 Addr, I32 State, I32 Type);
  void ClearBPOnSrcLoc(const CSrcLoc& Loc);
  I32 ClearAllBPs();
  void EnableAllBPs();
  void DisableAllBPs();
  void ApplyBPTypeToAll(I32 Type);
  void RestoreBPsOnTarget();
  void EditBP(CBreakpoint BP);
  void SetWatchpointsOnTarget(const QList<CWatchpoint>& List);
  void ClearWatchpointsOnTarget(const QList<CWatchpoint>& List);
  I32 ClearAllWatchpointsOnTarget();
  void SetWatchpointOnTarget(const CWatchpoint& WP) { SetWatchpointsOnTarget({WP}); }
  void EnableAllWPs();
  void DisableAllWPs();
  void SetTracepointsOnTarget(const QList<TP>& List);
  void ClearTracepointsOnTarget(const QList<TP>& List);
  I32 ClearAllTracepointsOnTarget();
  void SetTracepointOnTarget(const TP& Tp) { SetTracepointsOnTarget({Tp}); }
  void EnableAllTPs();
  void DisableAllTPs();
  void RestoreVectorCatchOnTarget();
  // Rebuilds the store from the device and refreshes the source side bar.
  void Refresh();
  // Refreshes the lists when the device's differ (the view's breakpoint-change detection).
  void RefreshIfChanged();
  // The table model of the breakpoints, for the window's view.
  CBreakpointsDataModel& GetDataModel() { return BPModel; }
  // The table model of the vector catches, for the window's second view.
  CVectorCatchDataModel& GetVectorCatchModel() { return VCModel; }

  // ---- The Break command bodies: location text in, result value out (0 done, -1 refused),
  // the refusal's message in LastCommandText. Type: the breakpoint type variable's value. ----
  I64 BreakSet(const QString& Text, I32 Type);
  I64 BreakClear(const QString& Text);
  I64 BreakEnable(const QString& Text);
  I64 BreakDisable(const QString& Text);
  I64 BreakSetOnSrc(const QString& Text, I32 Type);
  I64 BreakClearOnSrc(const QString& Text);
  I64 BreakEnableOnSrc(const QString& Text);
  I64 BreakDisableOnSrc(const QString& Text);

  // The body of a Break command of the list above, for the main window's dispatch: reads the
  // command's argument and leaves the result (LastCommandText and -1 on a refusal).
  static void RunBreakCommand(I32 Id);
  // The names of the commands RunBreakCommand serves.
  static QStringList GetBreakCommandNames();

  // ---- The remaining Break and the Trace command bodies (CBreakpointWindow_cmd.cpp) ----
  // The shared body of the eight data breakpoint commands, by the command's id.
  void RunDataBreakCommand(I32 Id);
  // Schedules the vector catch mask and remembers it for the view and the restore.
  void WriteVectorCatchAsync(U32 Mask);
  // The breakpoint a location text names: a hexadecimal number names the address breakpoint
  // at exactly that address, any other text the breakpoint of its source line.
  CBreakpoint GetBPByLocationTextExact(const QString& Text);

  // The process-wide count of breakpoint jobs handed to the device and not yet completed.
  static I32 GetPendingJobs();
  bool IsUpdating() override { return GetPendingJobs() > 0; }
  void Clear() override;
  // The refresh: model, vector catches, current records, actions, data breakpoint errors, the
  // side bars.
  void Update(U64 NewPC = ~0ULL, U8 StatusPC = 0) override;
  void UpdateActions() override;

  // Listener overrides.
  void OnDeviceJobProcessed(DEVICE_JOB* pJob) override;
  void OnDeviceConnectDone(I32 ConnectMode) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceHaltDone(U64 NewPC, I32 HaltReason) override;
  void OnDeviceStepped(U64 NewPC) override;
  void OnDeviceSetExecStateDone(U64 PC, U8 StatusPC, U64 SP, U8 StatusSP) override;
  void OnDeviceResetDone(U64 NewPC, I32 ResetMode) override;
  void OnDeviceEvalBPCondition(U64 Addr) override;
  bool DrawsBreakpointMarks() override { return true; }
  void OnDeviceWriteAccess(bool IsRegAccess) override;
  void OnProgramFileDownloaded(QString FilePath) override;
  // The same path again re-resolves every breakpoint; another path clears them.
  void OnProgramFileOpened(QString FilePath) override;

  // ---- Per-user file and re-resolution (CBreakpointWindow_user.cpp) ----
  QList<int> GetUserSettings() override;
  int GetUserSetting(QString Name) override;
  QString GetUserSettingName(int Setting) override;
  QString GetUserSettingValueStr(int Setting) override;
  bool SetUserSetting(QString Name, QString ValueStr) override;
  QString GetUserConfigStr(CUserFile File) override;
  void ConfigureUser(CUserFile File) override;
  QStringList GetUserLineKeys() override;
  // Clears everything on the target and sets it again where the rebuilt program has it; a
  // breakpoint whose line or instruction text changed comes back disabled.
  void ReResolveAll();
  // The location, or the next line with code when it has none (a modified document's line
  // stays).
  static CSrcLoc GetNextSrcLocWithCode(const CSrcLoc& Loc);

  // The project's program file; the connection restores at once without one.
  void SetProgramFilePath(const QString& Path) { ProgramFilePath = Path; }

  CBreakpoint CurrentBP;             // the breakpoint the actions work on
  CWatchpoint CurrentWP = {};        // the data breakpoint the actions work on
  TP CurrentTP = {};                 // the tracepoint the actions work on
  QString LastDialogInput;           // last location text of a set dialog; persisted
  bool ShortActionTexts = true;      // the last selection or menu was the window's own
  bool RestoreAfterDownload = false; // restore once the program file is downloaded
  U32 VectorCatchMask = 0;           // the vector catches last written to the target
  static CSrcLoc LastSelectedSrcLoc; // the location last selected, before any move
  QString LastCommandText;           // message of the last Break command; empty: none

public slots:
  void OnItemClicked(const QModelIndex& Index) override;
  void OnItemClickedBP(const QModelIndex& Index);
  void OnItemClickedWP(const QModelIndex& Index);
  void OnItemClickedTP(const QModelIndex& Index);
  void OnItemActivated(const QModelIndex& Index) override;
  void OnItemActivatedBP(const QModelIndex& Index);
  void OnItemActivatedWP(const QModelIndex& Index);
  void OnItemActivatedTP(const QModelIndex& Index);
  void OnDragDrop(QDropEvent* pEvent) override;
  void OnDragEnter(QDragEnterEvent* pEvent) override;
  void OnInstSelected(U64 Addr) override;
  void OnSrcLocSelected(CSrcLoc Loc, int Flags) override;
  void OnSrcLocSelected(CSrcLoc Loc) { OnSrcLocSelected(Loc, 0); }
  void OnSymbolSelected(U64 SymID) override;
  void OnFloatingStateChanged(bool IsFloating) override;
  void OnContextMenuRequested(QPoint Pos) override;
  void OnContextMenuVectorCatchRequested(const QPoint& Pos);
  void OnHeaderContextMenuVectorCatchRequested(const QPoint& Pos);
  void OnActionSetTriggeredBP();
  void OnActionClearTriggeredBP();
  void OnActionEnableTriggeredBP();
  void OnActionDisableTriggeredBP();
  void OnActionEnableAllTriggeredBP();
  void OnActionDisableAllTriggeredBP();
  void OnActionEditDialogTriggeredBP();
  void OnActionClearAllTriggeredBP();
  void OnActionSetTriggeredWP();
  void OnActionClearTriggeredWP();
  void OnActionEnableTriggeredWP();
  void OnActionDisableTriggeredWP();
  void OnActionEditDialogTriggeredWP();
  void OnActionClearAllTriggeredWP();
  void OnActionSetStartTriggeredTP();
  void OnActionSetStopTriggeredTP();
  void OnActionClearTriggeredTP();
  void OnActionEnableTriggeredTP();
  void OnActionDisableTriggeredTP();
  void OnActionClearAllTriggeredTP();
  void OnActionSetTriggeredVC();
  void OnActionClearTriggeredVC();
  void OnActionClearAllTriggeredVC();
  void OnActionToggleViewTriggeredVC();
  void OnActionSetDialogTriggeredBP();
  void OnActionSetDialogTriggeredWP();
  void OnActionSetDialogTriggeredTP();
  // The set dialog's live check: OK enabled for a text that gives an address, labelled by
  // what accepting does there.
  void OnInputDialogValueChanged(const QString& Text);
  void OnPluginLoaded(QString FilePath, PLUGIN_TYPES Type) override;
  void OnSysVarChanged(int VarID, I64 Value) override;

private:
  explicit CBreakpointWindow(QWidget* pParent);
  void _InitWindow();
  void _InitViews();
  void _ConnectActions();
  void _AddWindowActions();
  void _LoadSettings();
  void _SaveSettings();
  void _ApplyPendingSplitterPos();
  bool _DeviceListsChanged();
  void _RefreshCurrentRecords();
  void _ReportWPErrors();
  void _SetActionState(int Index, bool On);
  void _SetClearAllState(int Index, bool Enabled);
  void _RunCommand(const char* sName, const QStringList& Args);
  void _RunLocationCommand(const char* sSrcName, const char* sAddrName);
  void _RunWPCommand(const char* sSymbolName, const char* sDataName);
  void _RunTPCommand(const char* sName, const QString& Op);
  void _SelectionDone(bool Own);
  void _ExecMenu(QMenu* pMenu, const QPoint& GlobalPos);
  int _CurrentVCRow() const;
  void _AssignSharedKeys();
  bool _DialogClears(U64 Addr) const;
  void _UpdateSetDialogOk(CInputDialog* pDialog, const QString& Text);
  void _Restore();

public:
  void _SelectSrcLoc(const CSrcLoc& Loc);
  void _SelectInst(U64 Addr);
  void _SelectSymbol(const QString& Text);

private:
  I32 _Schedule(DEVICE_JOB* pJob);
  I32 _ScheduleList(I32 JobType, const void* paRecords, I32 Count);
  void _SetAddrBP(U64 Addr, I32 State, I32 Type);
  void _SetAgain(const QList<CBreakpoint>& List, I32 Mode, I32 Type);
  QString _GetLocationText(const CBreakpoint& BP) const;
  I64 _BreakOnSrc(const QString& Text, I32 State, I32 Type, bool SkipWhenSet);
  I64 _BreakOnAddr(const QString& Text, I32 State, I32 Type, bool SkipWhenSet);
  // The bodies served by CBreakpointWindow_cmd.cpp: false when the name is none of them.
  static void _PrepareInstCache(U64 Addr);
  static bool _RunMoreCommand(I32 Id, const QString& Name);
  QStringList _GetUserConfigLines() const;
  void _WaitForSetJobs();
  bool _ConfigureUserBP(const QString& Text);
  bool _ConfigureUserWP(const QString& Text);
  bool _ConfigureUserTP(const QString& Text);
  CBreakpoint _MergeWithExisting(const CBreakpoint& BP) const;
  static QMap<BPSRC_KEY, int> _FindLineShifts(const QList<CBreakpoint>& BPs);
  static int _LineShift(const QMap<BPSRC_KEY, int>& Shifts, const CSrcLoc& Loc);
  static CSrcLoc _ShiftedLoc(const QMap<BPSRC_KEY, int>& Shifts, CSrcLoc Loc);
  void _ReResolveSrcBP(CBreakpoint BP);
  void _ReResolveAddrBP(CBreakpoint BP);
  void _ReResolveWP(const CWatchpoint& WP);
  void _ReResolveSrcTP(TP Tp);
  void _ReResolveAddrTP(TP Tp);
  static QStringList _GetMoreCommandNames();

  CBreakpointsDataModel BPModel{&CBreakpointWindow::GetSrcLocCodeAddrs}; // the store
  CVectorCatchDataModel VCModel{&VectorCatchMask};                       // vector catches
  QString ProgramFilePath;                                               // the project's
  QString LastOpenedProgram; // the program file opened last; empty before the first
  // Per-user lines read but not set (no program places them, or past the device's list), by
  // kind in the order of _asLinePrefixes: written back as they were until a clear of their kind.
  QStringList KeptUserLines[3];
  QAction* m_apActions[BPWIN_NUM_ACTIONS] = {}; // by BPWIN_ACTION
  QSplitter* m_pSplitter = nullptr;             // breakpoints over vector catches
  CFilterHeaderView* m_pFilterBP = nullptr;     // filterHeaderBreakpoints
  QFrame* m_pFrameVC = nullptr;                 // frameVectorCatch
  CFilterHeaderView* m_pFilterVC = nullptr;     // filterHeaderVectorCatch
  CTreeView* m_pVCView = nullptr;               // the vector-catch view
  int m_PendingSplitterPos = -1;                // loaded sizes not applied at full height yet
  QByteArray m_LastDeviceLists;                 // the device's lists at the last halt refresh
  bool m_InHalt = false;                        // a halt or step handler runs
};
