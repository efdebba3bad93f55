// The main window's command slots: one per action of the form, in the order of the class.
// The bodies that belong to the main window are here; every other command runs through the
// command-body dispatch, which says "not available" until its module registers the body.
#include <QAction>
#include <QApplication>
#include <QMetaMethod>
#include <QMetaObject>

#include "app/CMainWindow.h"

#include "app/cmdframe.h"
#include "core/appinfo.h"
#include "core/const.h"
#include "core/msg.h"
#include "core/sysvar.h"
#include "elf/elfp_die.h"
#include "gui/framework/CDockWindow.h"
#include "gui/framework/CTimer.h"
#include "gui/framework/CUserFile.h"
#include "gui/windows/breakpoints/CBreakpointWindow.h"
#include "gui/windows/console/CConsoleWindow.h"
#include "gui/windows/registers/CRegisterWindow.h"
#include "project/CProject.h"
#include "script/action.h"
#include "script/action_sysvar.h"
#include "script/action_table.h"
#include "script/cmdbody.h"
#include "script/cmdecho.h"
#include "symbols/symdb.h"

namespace {

// Command ids of the slots whose bodies are here.
enum : int {
  // These ids are enumerator values, so ACTION_ID has to yield its number at compile time. The
  // slots below pass them on for the argument check, the error report and the result, so an id
  // paired with the wrong slot would report under another command.
  ID_FILE_CLOSE_ALL = ACTION_ID("File.CloseAll"),
  ID_FILE_CLOSE_ALL_BUT_THIS = ACTION_ID("File.CloseAllButThis"),
  ID_FILE_CLOSE_ALL_UNEDITED = ACTION_ID("File.CloseAllUnedited"),
  ID_TOOLS_SEMIHOST_SETTINGS = ACTION_ID("Tools.SemihostingSettings"),
  ID_SNAPSHOT_READ_U32 = ACTION_ID("Snapshot.ReadU32"),
  ID_WINDOW_CLOSE_ALL = ACTION_ID("Window.CloseAll"),
  ID_PROJECT_DISABLE_SESSION_SAVE = ACTION_ID("Project.DisableSessionSave"),
  ID_SHOW_PC_LINE = ACTION_ID("Show.PCLine"),
  ID_SHOW_NEXT_RESULT = ACTION_ID("Show.NextResult"),
  ID_SHOW_PREV_RESULT = ACTION_ID("Show.PrevResult"),
  ID_TRACE_RESET = ACTION_ID("Trace.Reset"),
  ID_BREAK_ENABLE_ALL = ACTION_ID("Break.EnableAll"),
  ID_BREAK_DISABLE_ALL = ACTION_ID("Break.DisableAll"),
  ID_BREAK_SET_ON_DATA = ACTION_ID("Break.SetOnData"),
  ID_BREAK_CLEAR_ON_DATA = ACTION_ID("Break.ClearOnData"),
  ID_BREAK_ENABLE_ON_DATA = ACTION_ID("Break.EnableOnData"),
  ID_BREAK_DISABLE_ON_DATA = ACTION_ID("Break.DisableOnData"),
  ID_BREAK_SET_ON_SYMBOL = ACTION_ID("Break.SetOnSymbol"),
  ID_BREAK_CLEAR_ON_SYMBOL = ACTION_ID("Break.ClearOnSymbol"),
  ID_BREAK_ENABLE_ON_SYMBOL = ACTION_ID("Break.EnableOnSymbol"),
  ID_BREAK_DISABLE_ON_SYMBOL = ACTION_ID("Break.DisableOnSymbol"),
  ID_BREAK_CLEAR_ALL = ACTION_ID("Break.ClearAll"),
  ID_BREAK_CLEAR_ALL_ON_DATA = ACTION_ID("Break.ClearAllOnData"),
  // This id is also the base for the narrower write commands: OnActionTargetWriteXTriggered adds 0
  // to 3 to it. The action table must therefore keep the U64, U32, U16 and U8 writes in
  // consecutive order.
  ID_TARGET_WRITE_U64 = ACTION_ID("Target.WriteU64"),
  // Base of the read commands in the same way, so the four reads need the same consecutive order
  // as the four writes.
  ID_TARGET_READ_U64 = ACTION_ID("Target.ReadU64"),
  ID_ELF_GET_FILE_CLASS = ACTION_ID("Elf.GetFileClass"),
  ID_ELF_GET_ENTRY_FUNC_PC = ACTION_ID("Elf.GetEntryFuncPC"),
  ID_ELF_GET_ENDIANESS = ACTION_ID("Elf.GetEndianess"),
  ID_ELF_SET_CONFIG = ACTION_ID("Elf.SetConfig"),
};

// The user cancelled a close-all in its dialog.
enum : int { CLOSE_ALL_CANCELLED = 2 };

// The sized target access commands: access size and offset from the 64-bit command's id.
struct ACCESS_SIZE_ROW {
  U8 Size;    // bytes per item
  int Offset; // id minus the 64-bit command's id
};
// The offset grows as the size shrinks. For example, size 4 has offset 1, so a 32-bit access runs
// the id right after the 64-bit command's. Reads and writes share these rows.
const ACCESS_SIZE_ROW _aAccessSizes[] = {{8, 0}, {4, 1}, {2, 2}, {1, 3}};

} // namespace

//
// Helpers
//

void CMainWindow::_RunDispatched(int Id) {
  // Hands the id to the body registered for it. A slot that ends here adds nothing of its own, so
  // the arguments are left for that body to read.
  CMDBODY_Run(Id);
}

// Calls a window's method by its text signature through Qt's meta-object, so this code needs no
// header of the window's class. The method must be a slot, a signal or marked invokable to be
// found. A null window or an unknown method reports the command as not available and returns
// false. Otherwise the return value says whether the call took place, not what the method
// answered; that goes to *pResult.
bool CMainWindow::_RunWindowOp(int Id, CWindow* pWindow, const char* sSignature, int* pResult) {
  // indexOfMethod compares against the normalized spelling, so the text is normalized first and
  // spacing in the caller's string does not matter.
  const QByteArray Signature = QMetaObject::normalizedSignature(sSignature);
  const int Index = pWindow ? pWindow->metaObject()->indexOfMethod(Signature.constData()) : -1;
  if (Index < 0) {
    CMDBODY_SetNotAvailable(Id);
    return false;
  }
  // metaObject() is virtual, so the lookup sees the methods of the window's real class although
  // the pointer is a plain CWindow.
  const QMetaMethod Method = pWindow->metaObject()->method(Index);
  // Qt refuses a call whose return argument does not match the method's return type, so the result
  // is requested just for methods returning int. For others *pResult keeps the caller's value,
  // which is why callers set it beforehand.
  if (pResult != nullptr && Method.returnType() == QMetaType::Int) {
    // The direct connection runs the method before invoke returns, so *pResult is filled by then.
    // A queued call could not deliver a return value.
    return Method.invoke(pWindow, Qt::DirectConnection, Q_RETURN_ARG(int, *pResult));
  }
  return Method.invoke(pWindow, Qt::DirectConnection);
}

// An empty path is ignored silently, so callers can pass on what they found, such as no active
// file, without testing it. The path may be a folder or a file; the callers below pass both.
void CMainWindow::_ShowFolderOf(const QString& Path) {
  if (!Path.isEmpty()) APP_ShowInExplorer(Path);
}

// Brings a window to the front, opening its dock first if that is hidden. A null window is
// accepted and does nothing, so callers can pass a member that may not be set. With Focus false
// the keyboard focus is not requested, which suits commands that merely display something.
void CMainWindow::ShowDebugWindow(CWindow* pWindow, bool Focus) {
  if (pWindow == nullptr) return;
  CDockWindow* pDock = pWindow->GetDock();
  // Just a hidden dock is shown and announced with WindowOpened. A dock that is already open is
  // raised without a second signal.
  if (pDock != nullptr && pDock->isHidden()) {
    // A dock neither shown before nor placed by the per-user file gets a first place.
    const bool First = !pDock->WasShown() && !pDock->isFloating() &&
                       GetDockWindowSetting(pDock, USER_SETTING_W) < 1;
    // First is computed before show() and used on both sides of it: the move to the bottom happens
    // while the dock is still hidden, the placing once it is shown. A stored width below 1 counts
    // as no saved place.
    if (First) _MoveWideTableToBottom(pDock);
    pDock->show();
    if (First) _PlaceFirstShownDock(pDock);
    emit WindowOpened(pWindow);
  }
  // An open dock can still lie behind another tab or window, so it is raised even when it was not
  // hidden.
  if (pDock != nullptr) pDock->raise();
  if (Focus) {
    // A floating dock is a top-level window of its own. setFocus gives a widget the keyboard only
    // while its top-level window is active, so the right one is activated first: the dock if it
    // floats, otherwise the main window.
    if (pDock != nullptr && pDock->isFloating())
      pDock->activateWindow();
    else
      activateWindow();
    pWindow->setFocus();
  }
  // The tab bar is updated when the timer fires, not here. The timer is started even if the dock
  // was already visible, because raising it may have changed the current tab.
  m_TabBarUpdateTimer->start();
}

// The windows stay listed while they are hidden all at once (OnWindowClosed).
void CMainWindow::HideAllWindows() {
  // The loop walks a copy, because hiding a dock and emitting WindowClosed run other code that may
  // change m_Windows.
  const QList<CWindow*> Windows = m_Windows;
  // The flag must cover both hide() and the signal of the whole loop. There is no return between
  // setting and clearing it; one added in the loop would leave it set.
  m_HidingAll = true;
  for (CWindow* pWindow : Windows) {
    // The main window and the source window stay visible. The contains() test drops windows that
    // have left m_Windows since the copy was taken, and it comes before the pointer is used.
    if (pWindow == nullptr || pWindow == this || pWindow == m_SourceWindow ||
        !m_Windows.contains(pWindow))
      continue;
    CDockWindow* pDock = pWindow->GetDock();
    // Windows that are already hidden are passed over, so WindowClosed goes out just for those
    // this call has hidden.
    if (pDock == nullptr || pDock->isHidden()) continue;
    pDock->hide();
    emit WindowClosed(pWindow);
  }
  m_HidingAll = false;
}

//
// Command slots whose bodies are elsewhere: one dispatch each. Columns: slot name part, id.
//

// clang-format off
#define CMAINWINDOW_DISPATCHED_SLOTS(X) \
  X(FileNewProject, 0) \
  X(FileNewProjectWizard, 1) \
  X(FileOpen, 2) \
  X(FileOpenRecentProgram, 4) \
  X(FileOpenProjectInEditor, 3) \
  X(FileLoad, 5) \
  X(FileClose, 6) \
  X(FileSelectInExplorer, 10) \
  X(FileLocateOnDisk, 11) \
  X(FileReload, 12) \
  X(FindTextInFiles, 29) \
  X(FindTextInTrace, 30) \
  X(FileSaveProjAs, 16) \
  X(FileSaveAll, 17) \
  X(FileSave, 13) \
  X(FileSaveAs, 14) \
  X(FileSaveCopyAs, 15) \
  X(ExportTrace, 246) \
  X(ExportCodeProfile, 244) \
  X(ExportDasm, 245) \
  X(ExportPowerGraphs, 247) \
  X(ExportDataGraphs, 248) \
  X(ExportCodeProfileCSV, 249) \
  X(EditCopy, 19) \
  X(EditColor, 23) \
  X(EditFont, 24) \
  X(EditDisplayFormat, 25) \
  X(EditMemZone, 27) \
  X(EditRefreshRate, 26) \
  X(FindText, 28) \
  X(FindSrcFile, 31) \
  X(FindFunc, 32) \
  X(FindGlobalData, 33) \
  X(ToolsYelkinSettings, 34) \
  X(ToolsTraceSettings, 35) \
  X(ToolsPreferences, 37) \
  X(ToolsSysVars, 38) \
  X(ExecCmd, 242) \
  X(ExecAddCommandOnOpen, 243) \
  X(DebugLoadSnapshot, 57) \
  X(DebugSaveSnapshot, 58) \
  X(TimelineReset, 82) \
  X(SetDevice, 131) \
  X(SetFlashLoader, 132) \
  X(SetYelkinScript, 133) \
  X(SetYelkinLogFile, 134) \
  X(SetHostIF, 136) \
  X(SetTargetIF, 137) \
  X(SetTIFSpeed, 138) \
  X(SetJTAGConfig, 139) \
  X(ProjectConfigSWO, 140) \
  X(ProjectSetSWO, 141) \
  X(SetSemihosting, 142) \
  X(ConfigSemihosting, 143) \
  X(SetQBX, 144) \
  X(AddQBXSearchRange, 145) \
  X(SetAccessWidth, 232) \
  X(ProjectAddRootPath, 146) \
  X(ProjectAddSearchPath, 147) \
  X(ProjectAddFileAlias, 148) \
  X(ProjectAddPathSubstitute, 149) \
  X(ProjectSetOSPlugin, 150) \
  X(ProjectSetCorePlugin, 151) \
  X(ProjectSetDasmPlugin, 152) \
  X(ProjectSetSmartViewPlugin, 153) \
  X(ProjectSetBPType, 154) \
  X(ProjectRelocateSymbols, 155) \
  X(ProjectSetConsoleLogFile, 160) \
  X(ProjectSetTerminalLogFile, 161) \
  X(ProjectSetMemZoneRunning, 163) \
  X(ProjectConfigDasm, 164) \
  X(ProjectAddSvdFile, 135) \
  X(ProjectSetTraceSource, 156) \
  X(ProjectSetTracePortWidth, 157) \
  X(ProjectSetTraceTiming, 158) \
  X(ProjectSetTraceFile, 159) \
  X(RegisterGetAddr, 238) \
  X(SnapshotSaveReg, 65) \
  X(SnapshotSaveU32, 66) \
  X(SnapshotLoadReg, 67) \
  X(SnapshotLoadU32, 68) \
  X(SnapshotReadReg, 69) \
  X(HelpAbout, 71) \
  X(HelpUserGuide, 72) \
  X(HelpReleaseNotes, 73) \
  X(WindowShow, 106) \
  X(WindowClose, 107) \
  X(WindowUndock, 110) \
  X(WindowDock, 109) \
  X(WindowSetDisplayFormat, 111) \
  X(WindowAdd, 112) \
  X(WindowInsert, 113) \
  X(WindowRemove, 114) \
  X(WindowClear, 115) \
  X(WindowExpandAll, 116) \
  X(WindowCollapseAll, 117) \
  X(WindowWaitForUpdate, 123) \
  X(WindowExport, 124) \
  X(ToolbarShow, 125) \
  X(ToolbarClose, 126) \
  X(ToolbarShowFile, 127) \
  X(ToolbarShowViews, 129) \
  X(ToolbarShowDebug, 128) \
  X(ToolbarShowBreakpoints, 130) \
  X(ShowSource, 167) \
  X(ShowDefinition, 168) \
  X(ShowDeclaration, 169) \
  X(ShowDisassembly, 170) \
  X(ShowCallGraph, 171) \
  X(ShowData, 165) \
  X(ShowMemoryMap, 166) \
  X(ShowPtrValueSrc, 179) \
  X(ShowPtrValueDasm, 180) \
  X(ShowPtrValueData, 181) \
  X(ShowLine, 174) \
  X(ShowInstTrace, 172) \
  X(ShowMemory, 173) \
  X(ShowPC, 175) \
  X(WindowShowFullScreen, 118) \
  X(BreakSet, 203) \
  X(BreakSetEx, 204) \
  X(BreakClear, 205) \
  X(BreakEnable, 206) \
  X(BreakDisable, 207) \
  X(BreakSetOnSrc, 188) \
  X(BreakSetOnSrcEx, 189) \
  X(BreakClearOnSrc, 190) \
  X(BreakEnableOnSrc, 191) \
  X(BreakDisableOnSrc, 192) \
  X(BreakEdit, 210) \
  X(BreakEditOnData, 211) \
  X(BreakEditOnSymbol, 212) \
  X(BreakSetVectorCatch, 213) \
  X(BreakSetType, 214) \
  X(BreakSetCommand, 215) \
  X(BreakSetCommandOnAddr, 216) \
  X(TraceSetPoint, 182) \
  X(TraceClearPoint, 183) \
  X(TraceEnablePoint, 184) \
  X(TraceDisablePoint, 185) \
  X(TraceClearAllPoints, 186) \
  X(TargetSetReg, 217) \
  X(TargetGetReg, 218) \
  X(TargetFillMemory, 228) \
  X(TargetFillMemoryEx, 229) \
  X(TargetSaveMemory, 230) \
  X(TargetLoadMemory, 231) \
  X(TargetReadMemory, 227) \
  X(TargetSetEndianess, 233) \
  X(TargetLoadMemoryMap, 234) \
  X(TargetAddMemorySegment, 235) \
  X(TargetPower, 236) \
  X(TargetEraseChip, 237) \
  X(ExecConnect, 239) \
  X(ExecReset, 240) \
  X(ExecDownload, 241) \
  X(ElfGetBaseAddr, 250) \
  X(ElfGetEntryPointPC, 252) \
  X(ElfGetExprValue, 254) \
  X(ElfPrintSectionInfo, 257) \
  X(UtilSleep, 75) \
  X(UtilLog, 76) \
  X(UtilLogHex, 77) \
  X(UtilError, 78) \
  X(ScriptExec, 79) \
  X(ScriptDefineConst, 80) \
  X(OSAddContextSwitchSymbol, 81) \
  X(WatchQuick, 270) \
  X(WatchAdd, 271) \
  X(WatchInsert, 272) \
  X(WatchRemove, 273) \
  X(WatchDialog, 274)
// clang-format on

#define CMAINWINDOW_DISPATCHED_SLOT(Name, Id)                                                      \
  void CMainWindow::OnAction##Name##Triggered() {                                                  \
    _RunDispatched(Id);                                                                            \
  }
// Each row becomes one slot: X(FileOpen, 2) defines OnActionFileOpenTriggered(), which calls
// _RunDispatched(2). The numbers are literals and must agree with the action table. The order of
// the rows has no effect, but a name in the list must not also be defined by hand in this file, or
// the slot would be defined twice.
CMAINWINDOW_DISPATCHED_SLOTS(CMAINWINDOW_DISPATCHED_SLOT)
#undef CMAINWINDOW_DISPATCHED_SLOT

// The named register in the first register window: shown without focus, expanded into view and
// made current. An unknown name does nothing.
void CMainWindow::OnActionShowRegisterTriggered(QString Name) {
  // value(0) yields null when there is no register window, and the cast passes null on, so the
  // next line covers that case too.
  CRegisterWindow* pWindow = qobject_cast<CRegisterWindow*>(m_RegisterWindows.value(0));
  if (pWindow == nullptr || Name.isEmpty()) return;
  // The item is found without regard to case, so "r0" matches "R0". The index is then mapped to
  // the view, and the expanding, scrolling and selecting below use the mapped one.
  const QModelIndex Index = pWindow->MapToView(pWindow->FindItem(Name, Qt::CaseInsensitive));
  // This test comes before the window is shown, so an unknown name does not open it.
  if (!Index.isValid()) return;
  ShowDebugWindow(pWindow, false);
  // Climbs from the register's parent to the top, where parent() becomes invalid and ends the
  // loop. The register's own row is not expanded.
  for (QModelIndex Parent = Index.parent(); Parent.isValid(); Parent = Parent.parent())
    pWindow->ExpandItem(Parent);
  // Scrolling has to follow the expanding, since a row under a collapsed parent has no position in
  // the view.
  pWindow->ScrollTo(Index);
  pWindow->SetCurrentIndex(Index);
}

// Common path of the eight set, clear, enable and disable slots for data and symbols, despite its
// name. The id alone decides which command runs.
void CMainWindow::OnActionBreakSetOnData(int Id) {
  _RunDispatched(Id);
}

// Turns an access size in bytes into a command id: 2 finds offset 2 and runs ID_TARGET_WRITE_U64 +
// 2. The sizes in the table are distinct, so at most one command runs. A size that is not listed
// runs none and reports nothing.
void CMainWindow::OnActionTargetWriteXTriggered(U8 Size) {
  for (const ACCESS_SIZE_ROW& Row : _aAccessSizes) {
    if (Row.Size == Size) _RunDispatched(ID_TARGET_WRITE_U64 + Row.Offset);
  }
}

// The read counterpart uses the same offsets from its own base: size 1 runs ID_TARGET_READ_U64 +
// 3.
void CMainWindow::OnActionTargetReadXTriggered(U8 Size) {
  for (const ACCESS_SIZE_ROW& Row : _aAccessSizes) {
    if (Row.Size == Size) _RunDispatched(ID_TARGET_READ_U64 + Row.Offset);
  }
}

//
// File
//

void CMainWindow::OnActionFileCloseAllTriggered() {
  if (!ACTION_CheckArgCount(ID_FILE_CLOSE_ALL, -1)) return;
  // Starts at a value other than CLOSE_ALL_CANCELLED, so a method that returns no int is not
  // mistaken for a cancelled dialog.
  int Result = 0;
  if (_RunWindowOp(ID_FILE_CLOSE_ALL, m_SourceWindow, "NotifyUserCloseAll()", &Result) &&
      Result == CLOSE_ALL_CANCELLED) {
    // Reached just when the method ran and the user cancelled. After any other answer, or when the
    // command is not available, the arguments are left as they are.
    ACTION_ResetArgs(ID_FILE_CLOSE_ALL);
  }
}

void CMainWindow::OnActionFileCloseAllButThisTriggered() {
  if (!ACTION_CheckArgCount(ID_FILE_CLOSE_ALL_BUT_THIS, -1)) return;
  int Result = 0;
  // Works as in OnActionFileCloseAllTriggered, with the window's own method for keeping one
  // document. The id must be the same in the check, the call and the reset.
  if (_RunWindowOp(ID_FILE_CLOSE_ALL_BUT_THIS, m_SourceWindow, "NotifyUserCloseAllButThis()",
                   &Result) &&
      Result == CLOSE_ALL_CANCELLED) {
    ACTION_ResetArgs(ID_FILE_CLOSE_ALL_BUT_THIS);
  }
}

void CMainWindow::OnActionFileCloseAllUneditedTriggered() {
  if (!ACTION_CheckArgCount(ID_FILE_CLOSE_ALL_UNEDITED, -1)) return;
  // No result pointer is passed, so a cancel is not looked for here and the arguments are not
  // reset.
  _RunWindowOp(ID_FILE_CLOSE_ALL_UNEDITED, m_SourceWindow, "CloseAllUneditedDocuments()");
}

void CMainWindow::OnActionFileOpenProjectFolderTriggered() {
  _ShowFolderOf(APP_GetProjectDir());
}

void CMainWindow::OnActionFileOpenProgramFolderTriggered() {
  // Passes the program file's own path, unlike the project and executable slots, which pass a
  // directory.
  _ShowFolderOf(CProject::GetInstance()->GetProgramFile());
}

void CMainWindow::OnActionFileOpenSrcFolderTriggered() {
  QString Path;
  // Looks the method up before calling it, because invokeMethod prints a warning when there is no
  // such method. Without a source window or the method, Path stays empty and no folder is opened.
  const QByteArray Signature = QMetaObject::normalizedSignature("GetActiveFile()");
  if (m_SourceWindow != nullptr &&
      m_SourceWindow->metaObject()->indexOfMethod(Signature.constData()) >= 0) {
    QMetaObject::invokeMethod(m_SourceWindow, "GetActiveFile", Q_RETURN_ARG(QString, Path));
  }
  _ShowFolderOf(Path);
}

void CMainWindow::OnActionFileOpenTavioFolderTriggered() {
  _ShowFolderOf(APP_GetExeDir());
}

void CMainWindow::OnActionFileExitTriggered() {
  // Goes through the window's close event, which can still refuse, instead of ending the
  // application directly.
  close();
}

//
// Export dialogs
//

void CMainWindow::OnActionExportTraceDialogTriggered() {
  // GetDebugWindow takes the pointer to the member, not its value. If it yields no window, the
  // dialog is skipped without an error; the next three export slots do the same.
  if (CWindow* pTrace = GetDebugWindow(&CMainWindow::m_InstTraceWindow)) pTrace->ExportDialog();
}

void CMainWindow::OnActionExportCodeProfileDialogTriggered() {
  if (CWindow* pWindow = GetDebugWindow(&CMainWindow::m_CodeProfileWindow)) pWindow->ExportDialog();
}

void CMainWindow::OnActionExportPowerGraphsDialogTriggered() {
  if (CWindow* pWindow = GetDebugWindow(&CMainWindow::m_PowerSamplingWindow))
    pWindow->ExportDialog();
}

void CMainWindow::OnActionExportDataGraphsDialogTriggered() {
  if (CWindow* pWindow = GetDebugWindow(&CMainWindow::m_DataSamplingWindow))
    pWindow->ExportDialog();
}

void CMainWindow::OnActionExportDasmDialogTriggered() {
  // Reads the member directly instead of asking GetDebugWindow, so nothing happens while it is
  // null.
  if (m_DisassemblyWindow != nullptr) m_DisassemblyWindow->ExportDialog();
}

//
// Edit and Tools
//

void CMainWindow::OnActionEditSelectAllTriggered() {
  // Acts on the window that owns the focused widget, not on a fixed one. If that widget belongs to
  // no window, nothing is selected.
  if (CWindow* pWindow = CWindow::GetWindowOfWidget(QApplication::focusWidget()))
    pWindow->SelectAll();
}

void CMainWindow::OnActionEditPreferenceTriggered() {
  ACTION_EditPreference();
}

void CMainWindow::OnActionEditSysVarTriggered() {
  ACTION_EditSysVar();
}

// The semihosting settings belong to the semihosting service, which registers its body.
void CMainWindow::OnActionToolsSemihostSettingsTriggered() {
  if (!ACTION_CheckArgCount(ID_TOOLS_SEMIHOST_SETTINGS, -1)) return;
  _RunDispatched(ID_TOOLS_SEMIHOST_SETTINGS);
}

//
// Project and Snapshot
//

// A constant's name or a C integer; anything else (a misspelt flag name among them) is refused
// and the flags stay, so that a typo cannot switch off every kind of session information.
void CMainWindow::OnActionProjectDisableSessionSaveTriggered() {
  const int Id = ID_PROJECT_DISABLE_SESSION_SAVE;
  if (!ACTION_CheckArgCount(Id, -1)) return;
  // The constant lookup takes a C string, so the text is kept as UTF-8 bytes. Arg must outlive the
  // constData() pointers used below.
  const QByteArray Arg = ACTION_GetArg(Id).trimmed().toUtf8();
  const SYSVAR* pVar = SYSVAR_GetEntry(PREF_SESSION_SAVE_FLAGS);
  U64 Number = 0;
  I64 Value = 0;
  // Constant names are tried before numbers. Index 0 is a valid hit, hence the comparison with >=
  // 0.
  if (CONST_FindIndex(Arg.constData()) >= 0)
    Value = CONST_GetValue(Arg.constData());
  else if (CMDFRAME_ParseAuto(QString::fromUtf8(Arg), &Number))
    Value = (I64)Number;
  else
    return CMDFRAME_SetError(Id, MSG_INVALID_PARAM);
  // Names and numbers both pass the variable's own check, where anything but 0 means refused. The
  // flags are written after it, so a refused value changes nothing.
  if (SYSVAR_CheckValue(pVar, Value) != 0) return CMDFRAME_SetError(Id, MSG_INVALID_PARAM);
  SYSVAR_SetValue(pVar, Value, false);
}

void CMainWindow::OnActionSnapshotReadU32Triggered() {
  _RunDispatched(ID_SNAPSHOT_READ_U32);
}

//
// Help and Window
//

void CMainWindow::OnActionHelpCommandsTriggered() {
  // The console is brought up first so that the lines appear in view. AddText is a static call
  // that does not use m_ConsoleWindow, so a null window skips the showing but not the output.
  ShowDebugWindow(m_ConsoleWindow, true);
  for (const QString& Line : ACTION_GetHelpLines())
    CConsoleWindow::AddText(Line, CMDECHO_COLOR_INFO);
}

void CMainWindow::OnActionWindowCloseAllTriggered() {
  if (!ACTION_CheckArgCount(ID_WINDOW_CLOSE_ALL, 0)) return;
  // Closing means hiding here: the window objects are kept, and the source window stays visible.
  HideAllWindows();
}

//
// Show
//

void CMainWindow::OnActionShowNextResultTriggered() {
  if (!ACTION_CheckArgCount(ID_SHOW_NEXT_RESULT, -1)) return;
  // The window may be null here, because _RunWindowOp then reports the command as not available.
  _RunWindowOp(ID_SHOW_NEXT_RESULT, GetDebugWindow(&CMainWindow::m_FindResultsWindow),
               "ShowNextResult()");
}

void CMainWindow::OnActionShowPrevResultTriggered() {
  if (!ACTION_CheckArgCount(ID_SHOW_PREV_RESULT, -1)) return;
  _RunWindowOp(ID_SHOW_PREV_RESULT, GetDebugWindow(&CMainWindow::m_FindResultsWindow),
               "ShowPrevResult()");
}

void CMainWindow::OnActionShowPCLineTriggered() {
  if (!ACTION_CheckArgCount(ID_SHOW_PC_LINE, -1)) return;
  _RunWindowOp(ID_SHOW_PC_LINE, m_SourceWindow, "SelectPcLine()");
}

//
// Break and Trace
//

// The breakpoint window's operations, called directly; without the window the command is not
// available.
void CMainWindow::OnActionBreakClearAllTriggered() {
  if (!ACTION_CheckArgCount(ID_BREAK_CLEAR_ALL, -1)) return;
  // The cast gives null both for a missing window and for one of another class, so one test covers
  // both. The other breakpoint slots rely on this as well.
  CBreakpointWindow* pBPs = qobject_cast<CBreakpointWindow*>(m_BreakpointWindow);
  if (pBPs == nullptr) return CMDBODY_SetNotAvailable(ID_BREAK_CLEAR_ALL);
  pBPs->ClearAllBPs();
}

void CMainWindow::OnActionBreakClearAllOnDataTriggered() {
  if (!ACTION_CheckArgCount(ID_BREAK_CLEAR_ALL_ON_DATA, -1)) return;
  CBreakpointWindow* pBPs = qobject_cast<CBreakpointWindow*>(m_BreakpointWindow);
  if (pBPs == nullptr) return CMDBODY_SetNotAvailable(ID_BREAK_CLEAR_ALL_ON_DATA);
  pBPs->ClearAllWatchpointsOnTarget();
}

void CMainWindow::OnActionBreakEnableAllTriggered() {
  if (!ACTION_CheckArgCount(ID_BREAK_ENABLE_ALL, -1)) return;
  CBreakpointWindow* pBPs = qobject_cast<CBreakpointWindow*>(m_BreakpointWindow);
  if (pBPs == nullptr) return CMDBODY_SetNotAvailable(ID_BREAK_ENABLE_ALL);
  // Three calls are needed, one for each kind of point. Break.DisableAll mirrors them, so a
  // further kind has to be added in both slots.
  pBPs->EnableAllBPs();
  pBPs->EnableAllWPs();
  pBPs->EnableAllTPs();
}

void CMainWindow::OnActionBreakDisableAllTriggered() {
  if (!ACTION_CheckArgCount(ID_BREAK_DISABLE_ALL, -1)) return;
  CBreakpointWindow* pBPs = qobject_cast<CBreakpointWindow*>(m_BreakpointWindow);
  if (pBPs == nullptr) return CMDBODY_SetNotAvailable(ID_BREAK_DISABLE_ALL);
  pBPs->DisableAllBPs();
  pBPs->DisableAllWPs();
  pBPs->DisableAllTPs();
}

void CMainWindow::OnActionBreakSetOnDataTriggered() {
  OnActionBreakSetOnData(ID_BREAK_SET_ON_DATA);
}

void CMainWindow::OnActionBreakClearOnDataTriggered() {
  OnActionBreakSetOnData(ID_BREAK_CLEAR_ON_DATA);
}

void CMainWindow::OnActionBreakEnableOnDataTriggered() {
  OnActionBreakSetOnData(ID_BREAK_ENABLE_ON_DATA);
}

void CMainWindow::OnActionBreakDisableOnDataTriggered() {
  OnActionBreakSetOnData(ID_BREAK_DISABLE_ON_DATA);
}

void CMainWindow::OnActionBreakSetOnSymbolTriggered() {
  // The symbol commands take the same path as the data commands. What sets them apart is the id,
  // and with it the body that is registered for it.
  OnActionBreakSetOnData(ID_BREAK_SET_ON_SYMBOL);
}

void CMainWindow::OnActionBreakClearOnSymbolTriggered() {
  OnActionBreakSetOnData(ID_BREAK_CLEAR_ON_SYMBOL);
}

void CMainWindow::OnActionBreakEnableOnSymbolTriggered() {
  OnActionBreakSetOnData(ID_BREAK_ENABLE_ON_SYMBOL);
}

void CMainWindow::OnActionBreakDisableOnSymbolTriggered() {
  OnActionBreakSetOnData(ID_BREAK_DISABLE_ON_SYMBOL);
}

void CMainWindow::OnActionTraceResetTriggered() {
  if (!ACTION_CheckArgCount(ID_TRACE_RESET, -1)) return;
  CWindow* pTrace = GetDebugWindow(&CMainWindow::m_InstTraceWindow);
  // The signal goes out just when the reset was really called, so a missing trace window leaves
  // the current position alone. Show.InstTrace sends its position through the same signal; here -1
  // takes its place.
  if (_RunWindowOp(ID_TRACE_RESET, pTrace, "ResetTrace()")) emit BacktraceSelected(-1);
}

//
// Target
//

void CMainWindow::OnActionTargetWriteU64Triggered() {
  // The eight access slots pass the size in bytes, not bits: 8 for U64 down to 1 for U8. A size
  // given in bits would match no row, apart from 8, which would select the 64-bit access.
  OnActionTargetWriteXTriggered(8);
}

void CMainWindow::OnActionTargetWriteU32Triggered() {
  OnActionTargetWriteXTriggered(4);
}

void CMainWindow::OnActionTargetWriteU16Triggered() {
  OnActionTargetWriteXTriggered(2);
}

void CMainWindow::OnActionTargetWriteU8Triggered() {
  OnActionTargetWriteXTriggered(1);
}

void CMainWindow::OnActionTargetReadU64Triggered() {
  OnActionTargetReadXTriggered(8);
}

void CMainWindow::OnActionTargetReadU32Triggered() {
  OnActionTargetReadXTriggered(4);
}

void CMainWindow::OnActionTargetReadU16Triggered() {
  OnActionTargetReadXTriggered(2);
}

void CMainWindow::OnActionTargetReadU8Triggered() {
  OnActionTargetReadXTriggered(1);
}

//
// Elf
//

void CMainWindow::OnActionElfGetFileClassTriggered() {
  if (!ACTION_CheckArgCount(ID_ELF_GET_FILE_CLASS, -1)) return;
  ACTION_SetResultValue(ID_ELF_GET_FILE_CLASS, ELF_GetFileClass());
}

void CMainWindow::OnActionElfGetEntryFuncPCTriggered() {
  if (!ACTION_CheckArgCount(ID_ELF_GET_ENTRY_FUNC_PC, -1)) return;
  const ELF_SYM_HANDLE hEntry = ELF_GetEntryFunc();
  // A handle of 0 means there is no entry function. The result is then -1, which a script can tell
  // from a function at address 0.
  ACTION_SetResultValue(ID_ELF_GET_ENTRY_FUNC_PC,
                        hEntry != 0 ? (I64)ELF_GetSymAddr(hEntry, true) : -1);
}

void CMainWindow::OnActionElfGetEndianessTriggered() {
  if (!ACTION_CheckArgCount(ID_ELF_GET_ENDIANESS, -1)) return;
  // Reduces the answer to 0 or 1: whatever differs from 1 is reported as 0.
  ACTION_SetResultValue(ID_ELF_GET_ENDIANESS, ELF_GetEndianess() == 1 ? 1 : 0);
}

// Text that is no number sets 0; a number beyond 32 bits is refused.
void CMainWindow::OnActionElfSetConfigTriggered() {
  if (!ACTION_CheckArgCount(ID_ELF_SET_CONFIG, -1)) return;
  U64 Value = 0;
  // Value is set again after a failed parse, so the outcome does not depend on what the parser
  // left in it.
  if (!CMDFRAME_ParseAuto(ACTION_GetArg(ID_ELF_SET_CONFIG), &Value)) Value = 0;
  // The range check must precede the cast below, which keeps the low 32 bits: 0x100000001 would
  // otherwise be stored as 1.
  if (Value > 0xFFFFFFFFull) return CMDFRAME_SetError(ID_ELF_SET_CONFIG, MSG_INVALID_NUMBER);
  // The number replaces the whole set of flags and is not merged with it, so a caller must name
  // all the flags to keep. Text that is no number therefore clears them.
  ELFP_ConfigFlags = (U32)Value;
}
