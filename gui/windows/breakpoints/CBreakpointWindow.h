// CBreakpointWindow: the one window through which breakpoints, data breakpoints, tracepoints
// and the vector catch reach the target. It answers the location services that other windows
// and the Break commands use (location texts, lookups, icons, moving breakpoints after an
// edit), turns requests into device jobs, counts the jobs still pending so that scripts can
// wait for it, and answers the device's events (job completions, connection, halt, reset,
// condition requests). GUI thread only.
//
// This shell has no views yet: its store is CBreakpointsDataModel.
#pragma once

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

class CDevice;
class QAction;

enum : I32 {
  BPWIN_MAX_JOB_RECORDS = DEVBP_LIST_SIZE, // addresses or records one job carries at most
  BPWIN_MOVE_LINE_LIMIT = 1000,            // lines searched for the next line with code
};

// The actions of the window that the side bar and the keys trigger.
enum : int {
  BPWIN_ACTION_SET = 368,     // actionBPSet
  BPWIN_ACTION_CLEAR = 369,   // actionBPClear
  BPWIN_ACTION_ENABLE = 370,  // actionBPEnable
  BPWIN_ACTION_DISABLE = 371, // actionBPDisable
};

class CBreakpointWindow : public CModelViewWindow {
  Q_OBJECT
public:
  // The window, made with the parent on the first call; later parents are ignored.
  static CBreakpointWindow* GetInstance(QWidget* pParent = nullptr);
  // The window when it exists, else null.
  static CBreakpointWindow* GetIfCreated();
  ~CBreakpointWindow() override;

  QString GetName() override { return QStringLiteral("Break & Tracepoints"); }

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
  void Update(U64 NewPC, U8 StatusPC) override;
  void UpdateActions() override;

  // Listener overrides.
  void OnDeviceJobProcessed(DEVICE_JOB* pJob) override;
  void OnDeviceConnectDone(I32 ConnectMode) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceHaltDone(U64 NewPC, I32 HaltReason) override;
  void OnDeviceResetDone(U64 NewPC, I32 ResetMode) override;
  void OnDeviceEvalBPCondition(U64 Addr) override;
  void OnDeviceWPStateChanged() override;
  void OnDeviceBPStateChanged() override;
  void OnDeviceTPStateChanged() override;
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
  bool RestoreAfterDownload = false; // restore once the program file is downloaded
  U32 VectorCatchMask = 0;           // the vector catches last written to the target
  static CSrcLoc LastSelectedSrcLoc; // the location last selected, before any move
  QString LastCommandText;           // message of the last Break command; empty: none

public slots:
  void OnSrcLocSelected(CSrcLoc Loc, int Flags);
  void OnSrcLocSelected(CSrcLoc Loc) { OnSrcLocSelected(Loc, 0); }
  void OnInstSelected(U64 Addr);
  void OnActionSetTriggeredBP();
  void OnActionClearTriggeredBP();
  void OnActionEnableTriggeredBP();
  void OnActionDisableTriggeredBP();

private:
  explicit CBreakpointWindow(QWidget* pParent);
  void _InitActions();
  void _Restore();
  void _SelectSrcLoc(const CSrcLoc& Loc);
  void _SelectInst(U64 Addr);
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
  void _ConfigureUserBP(const QString& Text);
  void _ConfigureUserWP(const QString& Text);
  void _ConfigureUserTP(const QString& Text);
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
  QString LastOpenedProgram;    // the program file opened last; empty before the first
  QAction* m_apActions[4] = {}; // actions 368 to 371
};
