// The main window's form, from tables.
#include "app/mainform.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>

#include "gui/framework/CDockWindow.h"
#include "gui/framework/CToolBar.h"
#include "gui/widgets/icons.h"
#include "script/action.h"

// clang-format off
const MAINFORM_ACTION MAINFORM_aActions[] = {
  {"actionFileExit", "E&xit", "door-open-out.png", nullptr, 0},
  {"actionFileOpen", "&Open...", "folder-open-document-text.png", nullptr, 0},
  {"actionFileLoad", "&Load...", "folder-open-document-text.png", nullptr, 0},
  {"actionFileSave", "&Save", "disk-black.png", nullptr, 0},
  {"actionFileSaveAs", "&Save As", "disk-black.png", nullptr, 0},
  {"actionFileSaveCopyAs", "&Save Copy As", "disk-black.png", nullptr, 0},
  {"actionFileSaveAll", "Save &all", "disks-black.png", nullptr, 0},
  {"actionFileSaveProjAs", "Save &Project as...", "disk-black.png", nullptr, MAINFORM_NO_MENU_ICON},
  {"actionFileNewProject", "&Project", "documents-stack-new.png", "Project", 0},
  {"actionFileNewProjectWizard", "New Project &Wizard...", "wand.png", nullptr, 0},
  {"actionFileClose", "&Close Document", "cross-small.png", nullptr, MAINFORM_NO_MENU_ICON},
  {"actionFileCloseAll", "Close &All Documents", "cross-small.png", nullptr, MAINFORM_NO_MENU_ICON},
  {"actionFileCloseAllButThis", "Close &All But This", "cross-small.png", nullptr, MAINFORM_NO_MENU_ICON},
  {"actionFileCloseAllUnedited", "Close &All Unedited Documents", "cross-small.png", nullptr, MAINFORM_NO_MENU_ICON},
  {"actionFileSelectInExplorer", "Select In File &Explorer", "folder-search.png", nullptr, 0},
  {"actionFileLocateOnDisk", "&Locate File", "folder-search.png", nullptr, 0},
  {"actionFileReload", "&Reload from disk", "document-reload.png", nullptr, 0},
  {"actionFileOpenProjectInEditor", "Edit Project File", "document--pencil.png", nullptr, 0},
  {"actionFileOpenRecentProgram", "Open Re&cent Program", "folder-open-document-text.png", nullptr, MAINFORM_NO_MENU_ICON},
  {"actionFindTextInFiles", "Find &In Files...", "", nullptr, MAINFORM_NO_MENU_ICON},
  {"actionFindTextInTrace", "Fin&d In Trace...", "", nullptr, MAINFORM_NO_MENU_ICON},
  {"actionToolsYelkinSettings", "&Yelkin Settings...", "plug-connect.png", nullptr, 0},
  {"actionToolsTraceSettings", "&Trace Settings...", "signal.png", nullptr, 0},
  {"actionExportTrace", "&Instruction Trace...", "drive-download.png", nullptr, MAINFORM_NO_MENU_ICON},
  {"actionExportCodeProfile", "&Code Profile...", "drive-download.png", nullptr, MAINFORM_NO_MENU_ICON},
  {"actionExportCodeProfileCSV", "&Code Profile...", "drive-download.png", nullptr, MAINFORM_NO_MENU_ICON},
  {"actionExportDasm", "&Disassembly...", "drive-download.png", nullptr, MAINFORM_NO_MENU_ICON},
  {"actionExportPowerGraphs", "&Power Graphs...", "drive-download.png", nullptr, MAINFORM_NO_MENU_ICON},
  {"actionExportDataGraphs", "&Data Graphs...", "drive-download.png", nullptr, MAINFORM_NO_MENU_ICON},
  {"actionToolsSemihostSettings", "&Semihosting Settings...", "application-terminal.png", nullptr, 0},
  {"actionToolsPreferences", "&Preferences...", "user-medium.png", nullptr, 0},
  {"actionToolsSysVars", "&System Variables...", "edit-mathematics.png", nullptr, 0},
  {"actionEditCopy", "&Copy", "Copy.png", nullptr, MAINFORM_CHILDREN_KEY},
  {"actionEditSelectAll", "Select &All", "", nullptr, MAINFORM_CHILDREN_KEY},
  {"actionEditSysVar", "&System Variables...", "edit-mathematics.png", nullptr, 0},
  {"actionEditColor", "Edit &Color", "paint-tube.png", nullptr, 0},
  {"actionEditFont", "Edit &Font", "edit-font.png", nullptr, 0},
  {"actionEditPreference", "Edit &Preference", "user-medium.png", nullptr, 0},
  {"actionEditDisplayFormat", "&Sets a symbol's display format", "document-search-result.png", nullptr, 0},
  {"actionEditRefreshRate", "Set &Refresh Rate", "clock-select.png", nullptr, MAINFORM_CHILDREN_KEY},
  {"actionEditMemZone", "Set Memory &Zone", "memory.png", nullptr, MAINFORM_CHILDREN_KEY},
  {"actionWindowShow", "&Show", "", nullptr, 0},
  {"actionWindowClose", "Close &Window", "", nullptr, 0},
  {"actionWindowCloseAll", "Close &All Windows", "", nullptr, 0},
  {"actionWindowDock", "&Dock", "", nullptr, 0},
  {"actionWindowUndock", "&Undock", "", nullptr, 0},
  {"actionWindowSetDisplayFormat", "Set&NumberBase", "", nullptr, 0},
  {"actionWindowExport", "&Export as CSV", "", nullptr, 0},
  {"actionWindowAdd", "&Add", "", nullptr, 0},
  {"actionWindowInsert", "&Insert", "", nullptr, 0},
  {"actionWindowRemove", "&Remove", "", nullptr, 0},
  {"actionWindowClear", "&Clear", "broom.png", nullptr, 0},
  {"actionWindowExpandAll", "&Expand All", "broom.png", nullptr, 0},
  {"actionWindowCollapseAll", "&Collapse All", "broom.png", nullptr, 0},
  {"actionWindowShowRegisters", "&Registers", "window-registers.png", nullptr, MAINFORM_OFF},
  {"actionWindowShowDisassembly", "&Disassembly", "window-disassembly.png", nullptr, MAINFORM_OFF},
  {"actionWindowShowConsole", "&Console", "window-console.png", nullptr, MAINFORM_OFF},
  {"actionWindowShowMemory", "&Memory", "window-memory.png", nullptr, MAINFORM_OFF},
  {"actionWindowShowGlobalData", "&Global Data", "window-global-data.png", nullptr, MAINFORM_OFF},
  {"actionWindowShowWatchedData", "&Watched Data", "window-watched-data.png", nullptr, MAINFORM_OFF},
  {"actionWindowShowSmartView", "SmartView", "window-smartview.png", nullptr, MAINFORM_OFF},
  {"actionWindowShowInstTrace", "&Instruction Trace", "window-instruction-trace.png", "Execution Trace", MAINFORM_OFF},
  {"actionWindowShowBreakpoints", "&Break && Tracepoints", "window-breakpoints.png", "Show Break & Tracepoints Window", MAINFORM_OFF},
  {"actionWindowShowLocalData", "&Local Data", "window-local-data.png", nullptr, MAINFORM_OFF},
  {"actionWindowShowFunctions", "&Functions", "window-functions.png", nullptr, MAINFORM_OFF},
  {"actionWindowShowCallGraph", "Call Grap&h", "window-call-graph.png", nullptr, MAINFORM_OFF},
  {"actionWindowShowCodeProfile", "C&ode Profile", "window-code-profile.png", nullptr, MAINFORM_OFF},
  {"actionWindowShowDataGraph", "Data Gra&ph", "window-symbol-trace.png", nullptr, MAINFORM_OFF},
  {"actionWindowShowYelkinCtrlPanel", "&Yelkin Control Panel", "window-webcontrol.png", nullptr, MAINFORM_OFF},
  {"actionWindowShowFindResults", "Find R&esults", "window-find-results.png", nullptr, MAINFORM_OFF},
  {"actionWindowShowSrcFiles", "So&urce Files", "window-source-files.png", nullptr, MAINFORM_OFF},
  {"actionWindowShowTerminal", "&Terminal", "window-terminal.png", nullptr, MAINFORM_OFF},
  {"actionWindowShowTimeline", "Timeli&ne", "window-timeline.png", nullptr, MAINFORM_OFF},
  {"actionWindowShowOS", "&OS", "window-os.png", nullptr, MAINFORM_OFF},
  {"actionWindowShowMemoryUsage", "Memory U&sage", "window-memory-usage.png", nullptr, MAINFORM_OFF},
  {"actionWindowShowCallStack", "Call Stac&k", "window-call-stack.png", nullptr, MAINFORM_OFF},
  {"actionWindowShowPowerGraph", "Power Gr&aph", "window-power-graph.png", nullptr, MAINFORM_OFF},
  {"actionWindowShowFullScreen", "Enter F&ull Screen", "", nullptr, MAINFORM_OFF},
  {"actionWindowNewMemoryWindow", "New Memory Window", "", nullptr, MAINFORM_OFF},
  {"actionWindowNewRegistersWindow", "New Registers Window", "", nullptr, MAINFORM_OFF},
  {"actionWindowNewWatchWindow", "New Watched Data Window", "", nullptr, MAINFORM_OFF},
  {"actionWindowNewSmartViewWindow", "New SmartView Window", "", nullptr, MAINFORM_OFF},
  {"actionWindowWaitForUpdate", "&Wait for window update", "", nullptr, MAINFORM_NO_MENU_ICON},
  {"actionToolbarShow", "&Show Toolbar", "", nullptr, MAINFORM_NO_MENU_ICON | MAINFORM_CHECKABLE},
  {"actionToolbarClose", "&Close Toolbar", "", nullptr, MAINFORM_NO_MENU_ICON | MAINFORM_CHECKABLE},
  {"actionToolbarShowDebug", "&Debug", "bug_blue.png", nullptr, MAINFORM_NO_MENU_ICON | MAINFORM_CHECKABLE},
  {"actionToolbarShowFile", "&File", "folder-open-document-text.png", nullptr, MAINFORM_NO_MENU_ICON | MAINFORM_CHECKABLE},
  {"actionToolbarShowViews", "&View", "applications.png", nullptr, MAINFORM_NO_MENU_ICON | MAINFORM_CHECKABLE},
  {"actionShowSource", "Show So&urce", "document-attribute-c.png", nullptr, MAINFORM_OFF | MAINFORM_HIDDEN},
  {"actionShowDefinition", "Show De&finition", "goto-definition.png", nullptr, MAINFORM_OFF},
  {"actionShowDeclaration", "Show Declarati&on", "goto-declaration.png", nullptr, MAINFORM_OFF},
  {"actionShowDisassembly", "Show &Disassembly", "document-block.png", nullptr, MAINFORM_OFF},
  {"actionShowData", "Show Da&ta", "document-binary.png", nullptr, MAINFORM_OFF},
  {"actionShowMemoryMap", "Show in &Memory Map", "document-regions.png", nullptr, MAINFORM_OFF},
  {"actionShowPointerValueSrc", "Show Value in Source", "show-pointer-src.png", nullptr, 0},
  {"actionShowPointerValueData", "Show Value in Data", "show-pointer-data.png", nullptr, 0},
  {"actionShowPointerValueDasm", "Show Value in Disassembly", "show-pointer-dasm.png", nullptr, 0},
  {"actionShowCallGraph", "Show Call Grap&h", "document-node.png", nullptr, MAINFORM_OFF},
  {"actionShowLine", "Show &Line", "edit-rule.png", nullptr, MAINFORM_OFF},
  {"actionShowInstTrace", "&Show Instruction Trace", "", nullptr, MAINFORM_OFF},
  {"actionShowMemory", "Show &Memory", "", nullptr, MAINFORM_OFF},
  {"actionShowNextResult", "Show &Next Result", "", nullptr, MAINFORM_OFF},
  {"actionShowPrevResult", "&Previous Result", "", nullptr, MAINFORM_OFF},
  {"actionShowPC", "Show &PC", "arrow-pc.png", nullptr, MAINFORM_OFF},
  {"actionShowPCLine", "&PC Line", "arrow-pc.png", nullptr, MAINFORM_OFF},
  {"actionDebugLoadSnapshot", "&Load Snapshot...", "folder-horizontal-open.png", nullptr, MAINFORM_NO_MENU_ICON},
  {"actionDebugSaveSnapshot", "&Save Snapshot...", "", nullptr, 0},
  {"actionDebugHalt", "&Halt", "control-pause.png", nullptr, MAINFORM_OFF},
  {"actionDebugStepOut", "Step &Out", "arrow-step-out.png", nullptr, MAINFORM_OFF},
  {"actionDebugStepInto", "Step I&nto", "arrow-step.png", nullptr, MAINFORM_OFF},
  {"actionDebugStepOver", "Step O&ver", "arrow-step-over.png", nullptr, MAINFORM_OFF},
  {"actionDebugDownload", "&Download", "compile.png", "Download", 0},
  {"actionDebugDownloadReset", "Download && Reset &Program", "control-power-green.png", "Download and Reset Program", 0},
  {"actionDebugAttach", "Attach to &Running Program", "control-green.png", nullptr, 0},
  {"actionDebugAttachHalt", "Attach && &Halt Program", "control-cursor-green.png", nullptr, 0},
  {"actionDebugSetNextPC", "Set Next &PC", "set-next-statement.png", "Clear", MAINFORM_OFF | MAINFORM_CHILDREN_KEY},
  {"actionDebugSetNextStmnt", "Set Next &Statement", "set-next-statement.png", "Clear", MAINFORM_OFF | MAINFORM_CHILDREN_KEY},
  {"actionDebugRunTo", "&RunTo", "arrow-stop-0.png", "Clear", MAINFORM_OFF | MAINFORM_CHILDREN_KEY},
  {"actionDebugExec", "E&xecute Yelkin Command", "set-next-statement.png", "Clear", MAINFORM_OFF | MAINFORM_CHILDREN_KEY},
  {"actionDebugExecAddCommandOnOpen", "Schedules a Yelkin command to be executed immediately before or after opening Yelkin connection", "set-next-statement.png", "Clear", MAINFORM_OFF | MAINFORM_CHILDREN_KEY},
  {"actionDebugConnect", "&Connect", "control-power-green.png", "Connect", MAINFORM_OFF},
  {"actionDebugDisconnect", "&Disconnect", "control-power-red.png", "Disconnect", MAINFORM_OFF},
  {"actionDebugStop", "S&top Debug Session", "control-power-red.png", "Stop Debug Session", MAINFORM_OFF},
  {"actionDebugContinue", "&Continue", "control.png", nullptr, MAINFORM_OFF},
  {"actionDebugResetHalt", "Reset && &Halt", "reset.png", "Reset && Halt", 0},
  {"actionDebugResetBreakAtSymbol", "Reset && &Break At Symbol", "arrow-stop-180.png", "Reset && Break At Symbol", 0},
  {"actionDebugResetRun", "Reset && &Run", "reset-program.png", "Reset && Run", 0},
  {"actionDebugSetResetMode", "Reset &Mode", "", nullptr, 0},
  {"actionDebugSetConnectMode", "&Connect Mode", "", nullptr, 0},
  {"actionDebugReadIntoInstCache", "&Initialize Instruction Cache", "", nullptr, 0},
  {"actionDebugIsHalted", "&IsHalted", "", nullptr, 0},
  {"actionBreakSetOnSrc", "&Set Source Breakpoint", "breakpoint-add.png", nullptr, 0},
  {"actionBreakSetOnSrcEx", "Set Breakpoint Of &Type", "breakpoint-add.png", nullptr, 0},
  {"actionBreakClearOnSrc", "&Clear Source Breakpoint", "breakpoint-clear-16.png", nullptr, 0},
  {"actionBreakEnableOnSrc", "&Enable Source Breakpoint", "breakpoint-17.png", nullptr, 0},
  {"actionBreakDisableOnSrc", "&Disable Source Breakpoint", "breakpoint-clear-16.png", nullptr, 0},
  {"actionBreakEnableAll", "Enable all Breakpoints", "breakpoint-18-Triple.png", nullptr, 0},
  {"actionBreakDisableAll", "Disable all Breakpoints", "breakpoint-disabled-18-Triple.png", nullptr, 0},
  {"actionBreakSetOnData", "&Set Data Breakpoint", "watchpoint-add.png", nullptr, 0},
  {"actionBreakClearOnData", "Clear &Data Breakpoint", "breakpoint-clear-16.png", nullptr, 0},
  {"actionBreakEnableOnData", "Enable &Data Breakpoint", "breakpoint-17.png", nullptr, 0},
  {"actionBreakDisableOnData", "Disable &Data Breakpoint", "breakpoint-clear-16.png", nullptr, 0},
  {"actionBreakSetOnSymbol", "Set Breakpoint On &Symbol", "breakpoint-17.png", nullptr, 0},
  {"actionBreakClearOnSymbol", "Clear Breakpoint On &Symbol", "breakpoint-clear-16.png", nullptr, 0},
  {"actionBreakEnableOnSymbol", "Enable Breakpoint On &Symbol", "breakpoint-17.png", nullptr, 0},
  {"actionBreakDisableOnSymbol", "Disable Breakpoint On &Symbol", "breakpoint-clear-16.png", nullptr, 0},
  {"actionBreakSet", "Set &Breakpoint", "breakpoint-17.png", nullptr, 0},
  {"actionBreakSetEx", "Set Breakpoint Of &Type", "breakpoint-17.png", nullptr, 0},
  {"actionBreakClear", "&Clear Breakpoint", "breakpoint-clear-16.png", nullptr, 0},
  {"actionBreakClearAll", "Clear &All Breakpoints", "breakpoint_clearbroom.png", nullptr, 0},
  {"actionBreakClearAllOnData", "Clear &All Data Breakpoints", "watchpoint_clearbroom.png", nullptr, 0},
  {"actionBreakEnable", "&Enable Breakpoint", "breakpoint-17.png", nullptr, 0},
  {"actionBreakDisable", "&Disable Breakpoint", "breakpoint-clear-16.png", nullptr, 0},
  {"actionBreakEdit", "Edit &Breakpoint", "breakpoint-edit.png", nullptr, 0},
  {"actionBreakEditOnData", "Edit Da&ta Breakpoint", "wp-edit.png", nullptr, 0},
  {"actionBreakEditOnSymbol", "Edit Da&ta Breakpoint", "wp-edit.png", nullptr, 0},
  {"actionBreakSetVectorCatch", "Set &Vector Catch", "wp-edit.png", nullptr, 0},
  {"actionBreakSetType", "Set Breakpoint &Implementation Type", "breakpoint-edit.png", nullptr, 0},
  {"actionBreakSetCommand", "Set &Breakpoint Callback", "breakpoint-edit.png", nullptr, 0},
  {"actionBreakSetCommandOnAddr", "Set &Breakpoint Callback", "breakpoint-edit.png", nullptr, 0},
  {"actionTargetSetAccessWidth", "Set Access &Width", "", nullptr, 0},
  {"actionTargetPowerOn", "Target &Power On", "", nullptr, 0},
  {"actionTargetEraseChip", "&Erase Chip", "", nullptr, 0},
  {"actionTargetSetReg", "&Set Register", "", nullptr, 0},
  {"actionTargetGetReg", "&Get Register", "", nullptr, 0},
  {"actionTargetWriteU64", "Write 64 Bits", "", nullptr, 0},
  {"actionTargetWriteU32", "Write 32 Bits", "", nullptr, 0},
  {"actionTargetWriteU16", "Write 16 Bits", "", nullptr, 0},
  {"actionTargetWriteU8", "Write 8 Bits", "", nullptr, 0},
  {"actionTargetReadU64", "Read 64 Bits", "", nullptr, 0},
  {"actionTargetReadU32", "Read 32 Bits", "", nullptr, 0},
  {"actionTargetReadU16", "Read 16 Bits", "", nullptr, 0},
  {"actionTargetReadU8", "Read 8 Bits", "", nullptr, 0},
  {"actionTargetFillMemory", "&Fill Memory", "", nullptr, 0},
  {"actionTargetFillMemoryEx", "Fill Memory", "", nullptr, 0},
  {"actionTargetReadMemory", "&Read Memory", "", nullptr, 0},
  {"actionTargetSaveMemory", "&Save Memory", "", nullptr, 0},
  {"actionTargetLoadMemory", "&Load Memory", "", nullptr, 0},
  {"actionTargetSetEndianess", "&Set Endianess", "compile.png", nullptr, 0},
  {"actionTargetLoadMemoryMap", "&Load Memory Map", "compile.png", nullptr, 0},
  {"actionTargetAddMemorySegment", "&Add Memory Segment", "compile.png", nullptr, 0},
  {"actionRegisterGetAddr", "Get register address", "", nullptr, 0},
  {"actionHelpAbout", "&About Tavio...", "magnifier-medium-left.png", "About Tavio - The Yelkin Debugger", MAINFORM_NO_MENU_ICON},
  {"actionHelpManual", "&User Guide...", "address-book-open.png", nullptr, 0},
  {"actionHelpCommands", "&Commands", "quill-help.png", nullptr, 0},
  {"actionHelpReleaseNotes", "&Release Notes...", "", nullptr, 0},
  {"actionOSAddContextSwitchSymbol", "&Add context switch address", "address-book-open.png", nullptr, 0},
  {"actionTimelineReset", "&Reset Data", "", nullptr, 0},
  {"actionSetDevice", "Set &Device", "", nullptr, MAINFORM_APP_KEY},
  {"actionSetFlashLoader", "Set &FlashLoder", "", nullptr, 0},
  {"actionSetYelkinScript", "Set Yelkin &Script", "", nullptr, MAINFORM_APP_KEY},
  {"actionSetYelkinLogFile", "Set Yelkin &Log File", "", nullptr, MAINFORM_APP_KEY},
  {"actionSetHostInterface", "Set &Host Interface", "", nullptr, MAINFORM_APP_KEY},
  {"actionSetTargetInterface", "Set &Target Interface", "", nullptr, MAINFORM_APP_KEY},
  {"actionSetJTAGConfig", "Set Scan &Chain Parameters", "", nullptr, MAINFORM_APP_KEY},
  {"actionSetTIFSpeed", "Set Target &Interface Speed", "", nullptr, MAINFORM_APP_KEY},
  {"actionProjAddSvdFile", "Set &Peripherals", "", nullptr, MAINFORM_APP_KEY},
  {"actionProjConfigSWO", "Configure S&WO", "", nullptr, MAINFORM_APP_KEY},
  {"actionProjSetSWO", "Set S&WO Settings", "", nullptr, MAINFORM_APP_KEY},
  {"actionSetSemihosting", "&Semihosting", "", nullptr, MAINFORM_APP_KEY},
  {"actionConfigSemihosting", "&Configure Semihosting", "", nullptr, MAINFORM_APP_KEY},
  {"actionSetQBX", "&QBX", "", nullptr, MAINFORM_APP_KEY},
  {"actionTraceSetPoint", "&Set Trace Point", "tracepoint-16-plus.png", nullptr, 0},
  {"actionTraceClearPoint", "&Clear Trace Point", "breakpoint-clear-16.png", nullptr, 0},
  {"actionTraceEnablePoint", "&Enable Trace Point", "tracepoint-16.png", nullptr, 0},
  {"actionTraceDisablePoint", "&Disable Trace Point", "tracepoint-disabled-16.png", nullptr, 0},
  {"actionTraceClearAllPoints", "Clear &All Trace Points", "tracepoint_clearbroom.png", nullptr, 0},
  {"actionTraceReset", "&Reset", "drive-download.png", nullptr, MAINFORM_CHILDREN_KEY},
  {"actionWatchDialog", "&Watch...", "eye--plus.png", nullptr, 0},
  {"actionWatchQuick", "&Quick Watch...", "eye-lightning.png", nullptr, 0},
  {"actionWatchAdd", "&Watch", "eye--plus.png", nullptr, 0},
  {"actionWatchInsert", "&Watch", "eye--plus.png", nullptr, 0},
  {"actionWatchRemove", "&Remove Watched Symbol", "eye--minus.png", nullptr, 0},
  {"actionUtilSleep", "&Sleep", "", nullptr, MAINFORM_NO_MENU_ICON},
  {"actionUtilLog", "&Log", "", nullptr, MAINFORM_NO_MENU_ICON},
  {"actionUtilLogHex", "&Log Hex", "", nullptr, MAINFORM_NO_MENU_ICON},
  {"actionUtilError", "&Error Message", "", nullptr, MAINFORM_NO_MENU_ICON},
  {"actionScriptExec", "E&xec Script Function", "", nullptr, MAINFORM_NO_MENU_ICON},
  {"actionScriptDefineConst", "Define Script &Constant", "", nullptr, MAINFORM_NO_MENU_ICON},
  {"actionExecConnect", "&Connect To Target", "", nullptr, 0},
  {"actionExecReset", "&Reset Target", "", nullptr, 0},
  {"actionExecDownload", "&Download Program File", "", nullptr, 0},
  {"actionProjSetOSPlugin", "Set &OS Plugin", "", nullptr, 0},
  {"actionProjSetCorePlugin", "Set &Core Plugin", "", nullptr, 0},
  {"actionProjSetDasmPlugin", "Set &Disassembly Plugin", "", nullptr, 0},
  {"actionProjSetSmartViewPlugin", "Set SmartView Plugin", "", nullptr, 0},
  {"actionProjSetBPType", "Set Breakpoint &Type", "", nullptr, 0},
  {"actionProjRelocateSymbols", "Relocate &Symbols", "", nullptr, 0},
  {"actionProjSetConsoleLogFile", "Set Console &Log File", "", nullptr, 0},
  {"actionProjSetTerminalLogFile", "Set &Terminal Log File", "", nullptr, 0},
  {"actionProjDisableSessionSave", "Disable Session &Information", "", nullptr, 0},
  {"actionProjSetMemZoneRunning", "Set &Memory Zone", "", nullptr, 0},
  {"actionProjConfigDasm", "Configure &Disassembly", "", nullptr, 0},
  {"actionProjSetTraceSource", "Set Trace &Source", "", nullptr, 0},
  {"actionProjSetTracePortWidth", "Set Trace Port &Width", "", nullptr, 0},
  {"actionProjSetTraceTiming", "Set Trace &Timing", "", nullptr, 0},
  {"actionProjSetTraceFile", "Set Trace &File", "", nullptr, 0},
  {"actionProjAddRootPath", "Add &Root Path", "", nullptr, 0},
  {"actionProjAddSearchPath", "Add &Search Path", "", nullptr, 0},
  {"actionProjAddFileAlias", "Add File &Alias", "", nullptr, 0},
  {"actionProjAddPathSubstitute", "Add Path &Substitute", "", nullptr, 0},
  {"actionElfGetBaseAddr", "&Base Address", "", nullptr, 0},
  {"actionElfGetFileClass", "File Class", "", nullptr, 0},
  {"actionElfGetEntryPointPC", "&Entry Point PC", "", nullptr, 0},
  {"actionElfGetEntryFuncPC", "Entry &Func PC", "", nullptr, 0},
  {"actionElfGetExprValue", "Get &Variable Value", "", nullptr, 0},
  {"actionElfGetEndianess", "Get Data &Endianess", "", nullptr, 0},
  {"actionElfSetConfig", "Configure &ELF Parser", "", nullptr, 0},
  {"actionElfPrintSectionInfo", "Print section information", "", nullptr, 0},
  {"actionToolbarShowBreakpoints", "&Breakpoints", "", nullptr, MAINFORM_CHECKABLE},
  {"actionProjAddQBXSearchRange", "&Add QBX Search Range", "", nullptr, 0},
  {"actionFindText", "Fi&nd...", "", nullptr, MAINFORM_NO_MENU_ICON},
  {"actionFindSrcFile", "Find So&urce File...", "", nullptr, MAINFORM_NO_MENU_ICON},
  {"actionFindFunc", "Find &Function...", "", nullptr, MAINFORM_NO_MENU_ICON},
  {"actionFindGlobalData", "Find &Global Data...", "", nullptr, MAINFORM_NO_MENU_ICON},
  {"actionSnapshotReadReg", "Read snapshot register", "", nullptr, MAINFORM_NO_MENU_ICON},
  {"actionSnapshotReadU32", "Read snapshot U32", "", nullptr, MAINFORM_NO_MENU_ICON},
  {"actionSnapshotLoadReg", "Load Register", "", nullptr, MAINFORM_NO_MENU_ICON},
  {"actionSnapshotLoadU32", "Load Snapshot U32", "", nullptr, MAINFORM_NO_MENU_ICON},
  {"actionSnapshotSaveReg", "Save Register", "", nullptr, MAINFORM_NO_MENU_ICON},
  {"actionSnapshotSaveU32", "Save U32", "", nullptr, MAINFORM_NO_MENU_ICON},
  {"actionExportCodeProfileDlg", "&Code Profile...", "", nullptr, MAINFORM_NO_COMMAND},
  {"actionExportDasmDlg", "&Disassembly...", "", nullptr, MAINFORM_NO_COMMAND},
  {"actionExportTraceDlg", "&Instruction Trace...", "", nullptr, MAINFORM_NO_COMMAND},
  {"actionExportPowerGraphsDlg", "&Power Graphs...", "", nullptr, MAINFORM_NO_COMMAND},
  {"actionExportDataGraphsDlg", "&Data Graphs...", "", nullptr, MAINFORM_NO_COMMAND},
  {"actionFileOpenProjectFolder", "Project Folder", "", nullptr, MAINFORM_NO_COMMAND},
  {"actionFileOpenProgramFolder", "Application Folder", "", nullptr, MAINFORM_NO_COMMAND},
  {"actionFileOpenSrcFolder", "Source Folder", "", nullptr, MAINFORM_NO_COMMAND},
  {"actionFileOpenTavioFolder", "Tavio Folder", "", nullptr, MAINFORM_NO_COMMAND},
};
// clang-format on
const int MAINFORM_NUM_ACTIONS = sizeof(MAINFORM_aActions) / sizeof(MAINFORM_aActions[0]);
// Adding or removing a row means changing 270 here as well. The row order matters too:
// _CreateActions appends one QAction per row and retranslateUi gives entry i of that list the text
// of row i.
static_assert(sizeof(MAINFORM_aActions) / sizeof(MAINFORM_aActions[0]) == 270, "270 actions");

namespace {

// One menu of the form, in the form's order.
struct MENU_ROW {
  // Also the key under which _CreateMenus stores the menu, so the rows of _aEntries must spell it
  // exactly like this.
  const char* sName;              // object name
  // Source text, with & before the mnemonic letter; retranslateUi translates it and sets it, so a
  // menu has no title until then.
  const char* sTitle;             // title
  // This sets ownership, not position: where a menu appears comes from its row in _aEntries. A
  // parent menu needs an earlier row than its children, because _CreateMenus looks it up among the
  // menus made so far. menuFile, for instance, stands before menuFileNew.
  const char* sParent;            // "menubar" or the parent menu's object name
  // A pointer to member lets one loop fill the named pointers such as menuFile, and lets
  // retranslateUi reach the same menus again without a lookup by name.
  QMenu* Ui_MainWindow::*pMember; // the form's pointer to it
};

// clang-format off
const MENU_ROW _aMenus[] = {
  {"menuFile", "&File", "menubar", &Ui_MainWindow::menuFile},
  {"menuFileNew", "&New", "menuFile", &Ui_MainWindow::menuFileNew},
  {"menuFileRecentProjects", "&Recent Projects", "menuFile", &Ui_MainWindow::menuFileRecentProjects},
  {"menuFileRecentPrograms", "Re&cent Programs", "menuFile", &Ui_MainWindow::menuFileRecentPrograms},
  {"menuExport", "&Export", "menuFile", &Ui_MainWindow::menuExport},
  {"menuOpenFolder", "Open Folder...", "menuFile", &Ui_MainWindow::menuOpenFolder},
  {"menuView", "&View", "menubar", &Ui_MainWindow::menuView},
  {"menuViewToolbars", "Toolbars", "menuView", &Ui_MainWindow::menuViewToolbars},
  {"menu_Help", "&Help", "menubar", &Ui_MainWindow::menu_Help},
  {"menu_Debug", "&Debug", "menubar", &Ui_MainWindow::menu_Debug},
  {"menuReset", "&Reset", "menu_Debug", &Ui_MainWindow::menuReset},
  {"menuConnect", "&Start Debug Session", "menu_Debug", &Ui_MainWindow::menuConnect},
  {"menuTools", "&Tools", "menubar", &Ui_MainWindow::menuTools},
  {"menuWindow", "&Window", "menubar", &Ui_MainWindow::menuWindow},
  {"menuFind", "Fi&nd", "menubar", &Ui_MainWindow::menuFind},
};
// clang-format on
static_assert(sizeof(_aMenus) / sizeof(_aMenus[0]) == 15, "15 menus");

// One tool bar of the form, in the order they stand side by side.
struct TOOLBAR_ROW {
  // _AddEntries finds the bar among the main window's direct children by this name, so it has to
  // match the container name used in _aEntries.
  const char* sName;                 // object name
  // Shown as the bar's window title, translated in the MainWindow context.
  const char* sTitle;                // title
  // Typed as the Qt base class although _AddToolBar creates a CToolBar.
  QToolBar* Ui_MainWindow::*pMember; // the form's pointer to it
};
// setupUi adds the bars in this order, and each goes behind the previous one in the top area:
// File, View, Debug, Breakpoints. The Breakpoints bar has no rows in _aEntries, so setupUi leaves
// it empty.
const TOOLBAR_ROW _aToolBars[] = {
    {"toolBarFile", "File", &Ui_MainWindow::toolBarFile},
    {"toolBarView", "View", &Ui_MainWindow::toolBarView},
    {"toolBarDebug", "Debug", &Ui_MainWindow::toolBarDebug},
    {"toolBarBreakpoints", "Breakpoints", &Ui_MainWindow::toolBarBreakpoints},
};

// What an entry row puts into its container.
enum ENTRY_KIND : int {
  // The menu is inserted through its menuAction, which is what makes it a submenu or a title in
  // the menu bar.
  ENTRY_MENU,      // the form's menu sName
  // The QAction itself is inserted, not a copy, so enabling or checking it shows in each place
  // that holds it.
  ENTRY_ACTION,    // the form's action sName
  // sName is not read for this kind; the SEP macro fills it with an empty string.
  ENTRY_SEPARATOR, // a separator
};

// One entry of the menu bar, a menu or a tool bar, in the order it appears there.
struct ENTRY {
  // Resolved in this order: the menu bar, then the form's menus, then the tool bars. A menu and a
  // tool bar of the same name would therefore both lead to the menu.
  const char* sIn; // "menubar", a menu's or a tool bar's object name
  ENTRY_KIND Kind;
  // The same action may be named in several containers: actionFileNewProject stands in menuFileNew
  // and in toolBarFile, and both show one QAction.
  const char* sName; // object name of the menu or action
};

// The three short macros exist for the table below and are undefined right after it, since names
// as common as MENU could clash with other code. This one places a menu from _aMenus.
#define MENU(In, Name)                                                                             \
  { In, ENTRY_MENU, Name }
// Places an action from MAINFORM_aActions; the name is looked up at run time, so the compiler does
// not notice a misspelled one.
#define ACT(In, Name)                                                                              \
  { In, ENTRY_ACTION, Name }
// Places a separator at this point of the container. It works for menus and tool bars; for the
// menu bar _AddEntries adds nothing, and no row asks for it.
#define SEP(In)                                                                                    \
  { In, ENTRY_SEPARATOR, "" }

// clang-format off
const ENTRY _aEntries[] = {
  MENU("menubar", "menuFile"),
  MENU("menuFile", "menuFileNew"),
  ACT("menuFileNew", "actionFileNewProject"),
  SEP("menuFileNew"),
  ACT("menuFileNew", "actionFileNewProjectWizard"),
  ACT("menuFile", "actionFileOpen"),
  MENU("menuFile", "menuOpenFolder"),
  ACT("menuOpenFolder", "actionFileOpenProjectFolder"),
  ACT("menuOpenFolder", "actionFileOpenProgramFolder"),
  ACT("menuOpenFolder", "actionFileOpenSrcFolder"),
  ACT("menuOpenFolder", "actionFileOpenTavioFolder"),
  ACT("menuFile", "actionFileOpenProjectInEditor"),
  SEP("menuFile"),
  ACT("menuFile", "actionFileSaveProjAs"),
  ACT("menuFile", "actionFileSave"),
  ACT("menuFile", "actionFileSaveAs"),
  ACT("menuFile", "actionFileSaveCopyAs"),
  ACT("menuFile", "actionFileSaveAll"),
  SEP("menuFile"),
  MENU("menuFile", "menuFileRecentProjects"),
  MENU("menuFile", "menuFileRecentPrograms"),
  SEP("menuFile"),
  MENU("menuFile", "menuExport"),
  ACT("menuExport", "actionExportCodeProfileDlg"),
  ACT("menuExport", "actionExportDasmDlg"),
  ACT("menuExport", "actionExportTraceDlg"),
  ACT("menuExport", "actionExportPowerGraphsDlg"),
  ACT("menuExport", "actionExportDataGraphsDlg"),
  SEP("menuFile"),
  ACT("menuFile", "actionFileExit"),
  MENU("menubar", "menuView"),
  SEP("menuView"),
  ACT("menuView", "actionWindowShowBreakpoints"),
  ACT("menuView", "actionWindowShowCallStack"),
  ACT("menuView", "actionWindowShowDisassembly"),
  ACT("menuView", "actionWindowShowGlobalData"),
  ACT("menuView", "actionWindowShowLocalData"),
  ACT("menuView", "actionWindowShowMemory"),
  ACT("menuView", "actionWindowShowRegisters"),
  ACT("menuView", "actionWindowShowTerminal"),
  ACT("menuView", "actionWindowShowWatchedData"),
  SEP("menuView"),
  ACT("menuView", "actionWindowShowCodeProfile"),
  ACT("menuView", "actionWindowShowDataGraph"),
  ACT("menuView", "actionWindowShowInstTrace"),
  ACT("menuView", "actionWindowShowPowerGraph"),
  ACT("menuView", "actionWindowShowSmartView"),
  ACT("menuView", "actionWindowShowTimeline"),
  ACT("menuView", "actionWindowShowOS"),
  SEP("menuView"),
  ACT("menuView", "actionWindowShowCallGraph"),
  ACT("menuView", "actionWindowShowFindResults"),
  ACT("menuView", "actionWindowShowFunctions"),
  ACT("menuView", "actionWindowShowMemoryUsage"),
  ACT("menuView", "actionWindowShowSrcFiles"),
  SEP("menuView"),
  ACT("menuView", "actionWindowShowConsole"),
  ACT("menuView", "actionWindowShowYelkinCtrlPanel"),
  SEP("menuView"),
  MENU("menuView", "menuViewToolbars"),
  ACT("menuViewToolbars", "actionToolbarShowBreakpoints"),
  ACT("menuViewToolbars", "actionToolbarShowDebug"),
  ACT("menuViewToolbars", "actionToolbarShowFile"),
  ACT("menuViewToolbars", "actionToolbarShowViews"),
  ACT("menuView", "actionWindowShowFullScreen"),
  MENU("menubar", "menuFind"),
  ACT("menuFind", "actionFindText"),
  ACT("menuFind", "actionFindTextInFiles"),
  ACT("menuFind", "actionFindTextInTrace"),
  SEP("menuFind"),
  ACT("menuFind", "actionFindFunc"),
  ACT("menuFind", "actionFindGlobalData"),
  ACT("menuFind", "actionFindSrcFile"),
  MENU("menubar", "menu_Debug"),
  MENU("menu_Debug", "menuConnect"),
  ACT("menuConnect", "actionDebugDownloadReset"),
  ACT("menuConnect", "actionDebugAttach"),
  ACT("menuConnect", "actionDebugAttachHalt"),
  ACT("menu_Debug", "actionDebugStop"),
  ACT("menu_Debug", "actionDebugContinue"),
  ACT("menu_Debug", "actionDebugHalt"),
  MENU("menu_Debug", "menuReset"),
  ACT("menuReset", "actionDebugResetBreakAtSymbol"),
  ACT("menuReset", "actionDebugResetHalt"),
  ACT("menuReset", "actionDebugResetRun"),
  SEP("menu_Debug"),
  ACT("menu_Debug", "actionDebugStepOver"),
  ACT("menu_Debug", "actionDebugStepInto"),
  ACT("menu_Debug", "actionDebugStepOut"),
  SEP("menu_Debug"),
  ACT("menu_Debug", "actionDebugLoadSnapshot"),
  ACT("menu_Debug", "actionDebugSaveSnapshot"),
  MENU("menubar", "menuTools"),
  ACT("menuTools", "actionToolsYelkinSettings"),
  ACT("menuTools", "actionToolsTraceSettings"),
  ACT("menuTools", "actionToolsSemihostSettings"),
  ACT("menuTools", "actionToolsPreferences"),
  ACT("menuTools", "actionToolsSysVars"),
  MENU("menubar", "menuWindow"),
  MENU("menubar", "menu_Help"),
  ACT("menu_Help", "actionHelpManual"),
  ACT("menu_Help", "actionHelpCommands"),
  ACT("menu_Help", "actionHelpReleaseNotes"),
  SEP("menu_Help"),
  ACT("menu_Help", "actionHelpAbout"),
  ACT("toolBarFile", "actionFileNewProject"),
  ACT("toolBarFile", "actionFileOpen"),
  ACT("toolBarFile", "actionFileSaveAll"),
  // The View tool bar keeps the View menu's groups, in an order of its own.
  ACT("toolBarView", "actionWindowShowBreakpoints"),
  ACT("toolBarView", "actionWindowShowCallStack"),
  ACT("toolBarView", "actionWindowShowDisassembly"),
  ACT("toolBarView", "actionWindowShowGlobalData"),
  ACT("toolBarView", "actionWindowShowLocalData"),
  ACT("toolBarView", "actionWindowShowMemory"),
  ACT("toolBarView", "actionWindowShowRegisters"),
  ACT("toolBarView", "actionWindowShowTerminal"),
  ACT("toolBarView", "actionWindowShowWatchedData"),
  SEP("toolBarView"),
  ACT("toolBarView", "actionWindowShowCodeProfile"),
  ACT("toolBarView", "actionWindowShowDataGraph"),
  ACT("toolBarView", "actionWindowShowInstTrace"),
  ACT("toolBarView", "actionWindowShowPowerGraph"),
  ACT("toolBarView", "actionWindowShowTimeline"),
  ACT("toolBarView", "actionWindowShowOS"),
  ACT("toolBarView", "actionWindowShowSmartView"),
  SEP("toolBarView"),
  ACT("toolBarView", "actionWindowShowCallGraph"),
  ACT("toolBarView", "actionWindowShowFindResults"),
  ACT("toolBarView", "actionWindowShowFunctions"),
  ACT("toolBarView", "actionWindowShowMemoryUsage"),
  ACT("toolBarView", "actionWindowShowSrcFiles"),
  SEP("toolBarView"),
  ACT("toolBarView", "actionWindowShowConsole"),
  ACT("toolBarView", "actionWindowShowYelkinCtrlPanel"),
  ACT("toolBarDebug", "actionDebugStop"),
  ACT("toolBarDebug", "actionDebugContinue"),
  ACT("toolBarDebug", "actionDebugHalt"),
  ACT("toolBarDebug", "actionDebugStepOver"),
  ACT("toolBarDebug", "actionDebugStepInto"),
  ACT("toolBarDebug", "actionDebugStepOut"),
};
// clang-format on

#undef MENU
#undef ACT
#undef SEP

// The Debug tool bar's split-button panels.
struct PANEL_FORM {
  // Used as object name only when the panel widget has none yet; as translation context it is used
  // in either case, while the main window's texts are looked up under MainWindow.
  const char* sPanel;    // panel object name, also the context of its texts
  // Set by retranslateUi, not by setupUi directly, so it can be renewed in another language.
  const char* sTitle;    // panel window title
  // Object name of the left button.
  const char* sButton;   // main button
  // Object name of the narrow button to its right, which opens a menu.
  const char* sMenuBtn;  // menu button
  // For the Connect panel this also becomes the panel's window icon.
  const char* sIcon;     // main button icon
  // This picture replaces the arrow Qt would draw on a button with a menu, so it has to contain an
  // arrow itself.
  const char* sMenuIcon; // menu button icon
  // In pixels. With the left margin of 2, no spacing and buttons of at most 20 and 18, the content
  // takes at most 2 + 20 + 18 + 2 = 42 for Reset and 40 for Connect, well below the panel's limit
  // of 98.
  int RightMargin;       // layout's right margin
};
// The index is the IsConnect flag: row 0 is the Reset panel, row 1 the Connect panel. Both
// functions of Ui_SplitPanel index it that way, so the rows must not change places.
const PANEL_FORM _aPanels[2] = {
    {"ResetPanel", "Reset Panel", "buttonReset", "buttonResetMenu", "reset.png",
     "menu-indicator.png", 2},
    {"ConnectPanel", "Connect Panel", "buttonConnect", "buttonConnectMenu",
     "control-power-green.png", "menu-indicator-green.png", 0},
};

// The main window's look of its tool bars, tab bars, status bar and tab widgets, and of those
// of every window and dialog inside it. Each rule goes on the widgets of its class alone (see
// CMainFormStyle): a sheet on the main window itself would put every widget inside under the
// style-sheet engine, which works out and keeps render rules for each of them.
struct FORM_STYLE_RULE {
  // Compared with QObject::inherits, so classes derived from it match as well; the form's CToolBar
  // objects are found under QToolBar.
  const char* sClass; // the class the rule styles
  // The text also serves as a mark: eventFilter takes a sheet that begins with exactly this text
  // as already handled.
  const char* sRule;  // its rule text
};
// GetRule returns the first match. The four classes do not derive from one another, so the order
// is free now; a row for a subclass of one of them would have to stand before its base class. The
// texts for QStatusBar and QToolBar are applied only to bars that have a sheet of their own;
// eventFilter gives the others the same look without a sheet.
const FORM_STYLE_RULE _aStyleRules[] = {
    {"QStatusBar", "QStatusBar::item {border: 0px solid black}"},
    {"QTabBar", "QTabBar{qproperty-drawBase:0}\n"
                "QTabBar::tab:bottom {padding-top:0px; padding-bottom:3px; padding-left:12px; "
                "padding-right:12px;}\n"
                "QTabBar::tab:top {padding-top:2px; padding-bottom:3px; padding-left:12px; "
                "padding-right:12px;}"},
    {"QToolBar", "QToolBar {background-color:palette(window);border-top:1px solid palette(light); "
                 "border-bottom:1px solid palette(dark)}"},
    {"QTabWidget", "QTabWidget::tab-bar{left:0px;}"},
};

// Looks the text up in the context MainWindow, which the window, actions, menus, tool bars and
// docks share. Without an installed translation Qt returns the source text, so the table's English
// is also the fallback.
QString _Tr(const char* sText) {
  return QCoreApplication::translate("MainWindow", sText);
}

// Keeps the dock table free of Qt's own area values. There is no top area, which agrees with the
// areas _AddDocks allows.
Qt::DockWidgetArea _ToQtArea(MAINFORM_AREA Area) {
  // Without a default label, a compiler that warns about unhandled enumerators points here when an
  // area is added.
  switch (Area) {
  case MAINFORM_LEFT:
    return Qt::LeftDockWidgetArea;
  case MAINFORM_RIGHT:
    return Qt::RightDockWidgetArea;
  case MAINFORM_BOTTOM:
    return Qt::BottomDockWidgetArea;
  }
  // Reached only by a value outside the three enumerators; such a dock goes to the bottom, and the
  // function returns a value on each path.
  return Qt::BottomDockWidgetArea;
}

} // namespace

// clang-format off
const MAINFORM_DOCK MAINFORM_aDocks[] = {
  {"dockWidgetDisassembly", "Disassembly", MAINFORM_RIGHT, "dockWidgetContents5"},
  {"dockWidgetConsole", "Console", MAINFORM_BOTTOM, "dockWidgetContents7"},
  {"dockWidgetGlobals", "Global Data", MAINFORM_RIGHT, "dockWidgetContents6_2"},
  {"dockWidgetWatches", "Watches", MAINFORM_RIGHT, "dockWidgetContents"},
  {"dockWidgetInstrTrace", "Execution Trace", MAINFORM_LEFT, "dockWidgetContents_2"},
  {"dockWidgetBreakpoints", "Breakpoints", MAINFORM_LEFT, "dockWidgetContents_3"},
  {"dockWidgetLocals", "Local Data", MAINFORM_RIGHT, "dockWidgetContents_4"},
  {"dockWidgetFunctions", "Functions", MAINFORM_LEFT, "dockWidgetContents_5"},
  {"dockWidgetCallStack", "Call Stack", MAINFORM_RIGHT, "dockWidgetContents_6"},
  {"dockWidgetFindResults", "Find Results", MAINFORM_RIGHT, "dockWidgetContents_7"},
  {"dockWidgetSrcFiles", "Source Files", MAINFORM_LEFT, "dockWidgetContents_8"},
  {"dockWidgetTerminal", "Terminal", MAINFORM_BOTTOM, "dockWidgetContents_9"},
  {"dockWidgetCallGraph", "Call Graph", MAINFORM_LEFT, "dockWidgetContents_10"},
  {"dockWidgetCodeProfile", "Code Profile", MAINFORM_LEFT, "dockWidgetContents_11"},
  {"dockWidgetDataGraph", "Data Sampling", MAINFORM_BOTTOM, "dockWidgetContents_12"},
  {"dockWidgetTimeline", "Timeline", MAINFORM_BOTTOM, "dockWidgetContents_13"},
  {"dockWidgetPowerGraph", "Power Graph", MAINFORM_BOTTOM, "dockWidgetContents_14"},
  {"dockWidgetMemoryUsage", "Memory Usage", MAINFORM_LEFT, "dockWidgetContents_15"},
  {"dockWidgetOS", "OS", MAINFORM_RIGHT, "dockWidgetContents_16"},
};
// clang-format on
const int MAINFORM_NUM_DOCKS = sizeof(MAINFORM_aDocks) / sizeof(MAINFORM_aDocks[0]);
// As with the actions, the count must follow the table, and the order counts: retranslateUi gives
// dock i the title of row i.
static_assert(sizeof(MAINFORM_aDocks) / sizeof(MAINFORM_aDocks[0]) == 19, "the form's docks");

// Builds the whole form in an order the steps depend on: the parts first, then _AddEntries, which
// joins them by name, and the texts last. Meant to run once per form object, since the helpers
// append to the lists of actions and docks without emptying them; after a second run retranslateUi
// would still serve the first set.
void Ui_MainWindow::setupUi(QMainWindow* pMain) {
  // First, because it installs the style filter: widgets created afterwards are polished with the
  // filter already in place.
  _SetWindowProperties(pMain);
  // The actions belong to the window and are in no menu or bar yet; _AddEntries places those that
  // have a row there. The rest exist without being shown by this form.
  _CreateActions(pMain);
  // Only an empty frame with a grid is made here; setupUi puts nothing into it.
  centralwidget = new QWidget(pMain);
  centralwidget->setObjectName("centralwidget");
  gridLayout = new QGridLayout(centralwidget);
  gridLayout->setObjectName("gridLayout");
  // With no spacing and no margins, whatever is placed in the grid reaches the edges of the
  // central area.
  gridLayout->setSpacing(0);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  pMain->setCentralWidget(centralwidget);
  // Must exist before _CreateMenus, which makes it the parent of the top-level menus.
  menubar = new QMenuBar(pMain);
  menubar->setObjectName("menubar");
  // A starting size only, as wide as the window's initial 1193 pixels; once the bar is set on the
  // main window, the window's layout places it.
  menubar->setGeometry(QRect(0, 0, 1193, 22));
  // Creates the menus but leaves them empty and out of the menu bar; both are the work of
  // _AddEntries.
  _CreateMenus(pMain);
  pMain->setMenuBar(menubar);
  statusbar = new QStatusBar(pMain);
  statusbar->setObjectName("statusbar");
  pMain->setStatusBar(statusbar);
  // Creates the bars and fills the pointers named in the table. This has to come before
  // _AddEntries, which searches the window for them, and before retranslateUi, which uses the
  // pointers unchecked.
  for (const TOOLBAR_ROW& Row : _aToolBars)
    this->*Row.pMember = _AddToolBar(pMain, Row.sName);
  // The docks take no part in the entries, so they only need to exist before retranslateUi sets
  // their titles.
  _AddDocks(pMain);
  // Needs the actions, menus and tool bars from the steps above: a row whose container or item
  // does not exist yet would be passed over without a message.
  _AddEntries(pMain);
  // Last, because it writes through the pointers and lists the earlier steps filled.
  retranslateUi(pMain);
}

// Sets what belongs to the window itself rather than to a part of it. The title is left to
// retranslateUi, as it is a text to translate.
void Ui_MainWindow::_SetWindowProperties(QMainWindow* pMain) {
  // A name given by the caller is kept.
  if (pMain->objectName().isEmpty()) pMain->setObjectName("MainWindow");
  pMain->setWindowModality(Qt::NonModal);
  // Only the first size; a later resize or restored geometry replaces it.
  pMain->resize(1193, 960);
  // Turns off QMainWindow's own right-click menu, which would list the docks and tool bars for
  // showing and hiding.
  pMain->setContextMenuPolicy(Qt::NoContextMenu);
  pMain->setWindowIcon(GetIcon("magnifier-32.png"));
  // Not stored, because it needs no further calls: the constructor passes the window to QObject as
  // parent, so the window deletes it, and it works through the application's events from then on.
  new CMainFormStyle(pMain);
  pMain->setAnimated(true);
  // Affects the tab bars of docks that are tabbed together, which are drawn without the frame of a
  // tab widget.
  pMain->setDocumentMode(true);
  pMain->setTabShape(QTabWidget::Triangular);
  pMain->setDockNestingEnabled(true);
  // Replaces the whole set of dock options, so the animation and nesting switched on above must be
  // named again here. Leaving one out would turn it off despite the earlier call. Tabbing docks on
  // top of each other is allowed as well.
  pMain->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks |
                        QMainWindow::AllowTabbedDocks);
}

// Makes one QAction per table row and files it twice: by name for _AddEntries, and by position for
// retranslateUi. The texts are not set here, and neither are key sequences; the key flags only say
// where a shortcut would apply.
void Ui_MainWindow::_CreateActions(QMainWindow* pMain) {
  for (int i = 0; i < MAINFORM_NUM_ACTIONS; i++) {
    const MAINFORM_ACTION& Row = MAINFORM_aActions[i];
    // Owned by the window, so the actions that no menu or bar shows are deleted with it too.
    QAction* pAction = new QAction(pMain);
    pAction->setObjectName(Row.sName);
    // Starts greyed out and stays so until other code enables it. The window commands in the View
    // menu begin like this, for example.
    if (Row.Flags & MAINFORM_OFF) pAction->setEnabled(false);
    // The first character is read without a null check, so a row without an icon must hold an
    // empty string here, not nullptr. This differs from sIconText, where nullptr means none.
    if (Row.sIcon[0] != 0) pAction->setIcon(GetIcon(Row.sIcon));
    // Hides the icon in menus only; a tool bar button for the same action still shows it.
    if (Row.Flags & MAINFORM_NO_MENU_ICON) pAction->setIconVisibleInMenu(false);
    if (Row.Flags & MAINFORM_CHECKABLE) pAction->setCheckable(true);
    // Used by one row, actionShowSource: it is both disabled and invisible at first, so enabling
    // it alone does not make it appear.
    if (Row.Flags & MAINFORM_HIDDEN) pAction->setVisible(false);
    // Qt's default limits a shortcut to the active window. This flag makes it work while any
    // window of the application is active, such as a floating dock.
    if (Row.Flags & MAINFORM_APP_KEY) pAction->setShortcutContext(Qt::ApplicationShortcut);
    // The shortcut works only while the widget holding the action, or a child of it, has the
    // focus. That lets several windows use the same key, as with actionEditCopy. Tested after the
    // application-wide flag, so it would win if a row set both; no row does.
    if (Row.Flags & MAINFORM_CHILDREN_KEY)
      pAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Set for nine rows: the five export dialogs and the four folder entries. They are ordinary
    // menu actions with no script command of their own.
    if (Row.Flags & MAINFORM_NO_COMMAND) ACTION_MarkWithoutCommand(pAction);
    // Names must be unique: a second row with the same name would take the place of the first in
    // this lookup, while both would stay in the list.
    _Actions.insert(Row.sName, pAction);
    // Appended for each row without exception, since skipping one would shift the texts of those
    // that follow.
    _aActions.append(pAction);
  }
}

// Walks the table once, creating each menu under its parent. Filling and placing the menus is left
// to _AddEntries, so the order here may differ from the screen: menu_Help is made before menuFind,
// yet stands last in the menu bar.
void Ui_MainWindow::_CreateMenus(QMainWindow* pMain) {
  (void)pMain;
  for (const MENU_ROW& Row : _aMenus) {
    // The menu bar is not in the lookup, hence the special name. For a parent that is missing or
    // listed further down, the lookup gives null, and the menu would be made without an owner.
    QWidget* pParent = QString(Row.sParent) == "menubar" ? static_cast<QWidget*>(menubar)
                                                         : _Menus.value(Row.sParent);
    QMenu* pMenu = new QMenu(pParent);
    pMenu->setObjectName(Row.sName);
    // Must happen within the loop, as the next rows may name this menu as their parent. For
    // menuFile the key is ready when the row of menuFileNew is read.
    _Menus.insert(Row.sName, pMenu);
    // Fills the form's named pointer, which the lines after the loop and retranslateUi rely on.
    this->*Row.pMember = pMenu;
  }
  // The submenu opens greyed out until other code enables it. This concerns the menu's own entry
  // and is separate from the enabled state of the three reset actions in it.
  menuReset->setEnabled(false);
  // The icon appears beside the submenu's entry in the Debug menu; the table has no column for it
  // because just two menus carry one.
  menuReset->setIcon(GetIcon("arrow-stop-180.png"));
  menuConnect->setIcon(GetIcon("control-power-green.png"));
}

// Creates an empty bar at the end of the top area. It is returned rather than stored, and setupUi
// assigns it to the member its table row names.
QToolBar* Ui_MainWindow::_AddToolBar(QMainWindow* pMain, const char* sName) {
  // The window as direct parent matters: _AddEntries searches direct children only.
  QToolBar* pBar = new CToolBar(pMain);
  // Without the name _AddEntries could not find the bar and its rows would be dropped.
  pBar->setObjectName(sName);
  // The user can move the bar within the top area but cannot dock it at the sides or the bottom.
  pBar->setAllowedAreas(Qt::TopToolBarArea);
  pBar->setIconSize(QSize(16, 16));
  // Each call places the bar behind those already there, so the calling order is the order from
  // left to right.
  pMain->addToolBar(Qt::TopToolBarArea, pBar);
  return pBar;
}

// Goes through one table for the menu bar, the menus and the tool bars. Each row is appended to
// its container, so only the order of rows with the same container counts; rows of others may
// stand between them. The contents of menuFileNew, for example, are listed in the middle of those
// of menuFile.
void Ui_MainWindow::_AddEntries(QMainWindow* pMain) {
  for (const ENTRY& Row : _aEntries) {
    const QString In = Row.sIn;
    // Gives null when the name is no menu. For a row of toolBarFile both tests fail, and the
    // search for a tool bar below finds the container.
    QWidget* pIn =
        In == "menubar" ? static_cast<QWidget*>(menubar) : static_cast<QWidget*>(_Menus.value(In));
    // Limited to direct children, so a tool bar of the same name inside a dock or another window
    // is not taken by mistake.
    if (pIn == nullptr) pIn = pMain->findChild<QToolBar*>(In, Qt::FindDirectChildrenOnly);
    // An unknown container is skipped silently. A typing slip in the table therefore shows as a
    // missing entry, not as an error.
    if (pIn == nullptr) continue;
    switch (Row.Kind) {
    case ENTRY_MENU:
      // Adding the menuAction makes the menu appear; creating it with a parent is not enough. An
      // unknown menu name is skipped as well.
      if (QMenu* pMenu = _Menus.value(Row.sName)) pIn->addAction(pMenu->menuAction());
      break;
    case ENTRY_ACTION:
      // The container refers to the action but does not own it; the window does. This is why one
      // action can stand in a menu and a tool bar at once.
      if (QAction* pAction = _Actions.value(Row.sName)) pIn->addAction(pAction);
      break;
    case ENTRY_SEPARATOR:
      // QWidget has no addSeparator, so the container's real class has to be found. A menu hides a
      // separator at its very beginning by default, which applies to the first row of menuView as
      // long as nothing is put before it.
      if (QMenu* pMenu = qobject_cast<QMenu*>(pIn))
        pMenu->addSeparator();
      else if (QToolBar* pBar = qobject_cast<QToolBar*>(pIn))
        pBar->addSeparator();
      break;
    }
  }
}

// Makes the docks with an empty contents widget each, places them in their starting areas and
// files them by name and by position. The window classes' own contents are not made here.
void Ui_MainWindow::_AddDocks(QMainWindow* pMain) {
  for (int i = 0; i < MAINFORM_NUM_DOCKS; i++) {
    const MAINFORM_DOCK& Row = MAINFORM_aDocks[i];
    // Owned by the main window, which deletes the docks with itself.
    CDockWindow* pDock = new CDockWindow(pMain, Qt::SubWindow);
    pDock->setObjectName(Row.sName);
    // The title style every shown dock takes: set now, the first show does not polish again
    // every widget the dock's window holds.
    pDock->SetFocusStyle(false);
    // The top is left out because the tool bars are there. Areas that are not allowed only limit
    // docking; they do not stop a dock from floating.
    pDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea |
                           Qt::BottomDockWidgetArea);
    // Created without a parent, as setWidget below makes the dock its owner.
    QWidget* pContents = new QWidget();
    pContents->setObjectName(Row.sWidget);
    pDock->setWidget(pContents);
    // Docks that share an area are added one after another in table order, which gives the first
    // layout before the user or a restored state changes it.
    pMain->addDockWidget(_ToQtArea(Row.Area), pDock);
    // For access by object name; the two lists below hold the same docks by position.
    _Docks.insert(Row.sName, pDock);
    _aDocks.append(pDock);
    // Kept in step with _aDocks: entry i here is the contents widget of dock i there.
    _aDockContents.append(pContents);
  }
}

// Sets each visible text of the form from the tables and changes nothing else, so it can be called
// again after the language changes. setupUi must have run before, because the menu and tool bar
// pointers are used without a check.
void Ui_MainWindow::retranslateUi(QMainWindow* pMain) {
  pMain->setWindowTitle(_Tr("Tavio - The Yelkin Debugger"));
  // Empty on purpose: the window as a whole has no tip of its own.
  pMain->setToolTip(QString());
  pMain->setStatusTip(QString());
  // The second condition keeps the index inside the list should it be shorter than the table. Row
  // and action belong together by position alone.
  for (int i = 0; i < MAINFORM_NUM_ACTIONS && i < _aActions.size(); i++) {
    const MAINFORM_ACTION& Row = MAINFORM_aActions[i];
    _aActions[i]->setText(_Tr(Row.sText));
    // With nullptr Qt derives the icon text from the action's text, without the mnemonic mark and
    // the dots: "&Open..." gives "Open". A row sets its own where the two should differ, as
    // actionWindowShowInstTrace does with "Execution Trace" for "&Instruction Trace".
    if (Row.sIconText != nullptr) _aActions[i]->setIconText(_Tr(Row.sIconText));
  }
  // Reaches the menus through the same member pointers _CreateMenus filled, so no lookup by name
  // is needed.
  for (const MENU_ROW& Row : _aMenus)
    (this->*Row.pMember)->setTitle(_Tr(Row.sTitle));
  // The title of a tool bar is not drawn on the bar while it is docked; Qt uses it where bars are
  // listed or float.
  for (const TOOLBAR_ROW& Row : _aToolBars)
    (this->*Row.pMember)->setWindowTitle(_Tr(Row.sTitle));
  toolBarBreakpoints->setToolTip(_Tr("Clears All Breakpoints"));
  // Bounded by both counts like the loop over the actions, and paired by position in the same way.
  for (int i = 0; i < MAINFORM_NUM_DOCKS && i < _aDocks.size(); i++)
    _aDocks[i]->setWindowTitle(_Tr(MAINFORM_aDocks[i].sTitle));
}

// Builds either of the two panels: a main button and, to its right, a narrow one for a menu. They
// share this code and differ in their table row, in the window icon and in the main button's size
// policy. Neither a menu nor a click handler is attached here; the caller adds them through
// pButton and pButtonMenu.
void Ui_SplitPanel::setupUi(QWidget* pPanel, bool IsConnect) {
  // Kept because retranslateUi receives only the widget and has to find the same table row later.
  _IsConnect = IsConnect;
  const PANEL_FORM& Form = _aPanels[IsConnect ? 1 : 0];
  // A name chosen by the caller is kept, as in the main window.
  if (pPanel->objectName().isEmpty()) pPanel->setObjectName(Form.sPanel);
  pPanel->resize(98, 22);
  // A limit of 22 pixels in height keeps the panel as high as its buttons may be; together with
  // the Maximum policy it never grows beyond its contents' size hint in a wide tool bar.
  pPanel->setMaximumSize(98, 22);
  QSizePolicy Policy(QSizePolicy::Maximum, QSizePolicy::Maximum);
  // A new QSizePolicy starts with this flag cleared, so the widget's present value is carried over
  // before the policy is replaced. The buttons below do the same.
  Policy.setHeightForWidth(pPanel->sizePolicy().hasHeightForWidth());
  pPanel->setSizePolicy(Policy);
  if (IsConnect) pPanel->setWindowIcon(GetIcon(Form.sIcon));
  // Given the panel as parent, the layout installs itself on it and is deleted with it.
  horizontalLayout = new QHBoxLayout(pPanel);
  horizontalLayout->setObjectName("horizontalLayout");
  // No gap, so that the two buttons look like one split button.
  horizontalLayout->setSpacing(0);
  horizontalLayout->setContentsMargins(2, 0, Form.RightMargin, 0);
  pButton = new QToolButton(pPanel);
  pButton->setObjectName(Form.sButton);
  // Only the Connect panel's main button gets a policy of its own, which lets it shrink in width
  // below its size hint; the Reset panel's button keeps the default of QToolButton.
  if (IsConnect) {
    QSizePolicy ButtonPolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    ButtonPolicy.setHeightForWidth(pButton->sizePolicy().hasHeightForWidth());
    pButton->setSizePolicy(ButtonPolicy);
  }
  // Two pixels wider than the menu button, leaving room for the 16 pixel icon.
  pButton->setMaximumSize(20, 22);
  // A click does not take the keyboard focus from the window the user is working in. The menu
  // button is set the same way.
  pButton->setFocusPolicy(Qt::NoFocus);
  pButton->setIcon(GetIcon(Form.sIcon));
  pButton->setIconSize(QSize(16, 16));
  // Drawn flat until the mouse is over it, like the other buttons on a tool bar.
  pButton->setAutoRaise(true);
  // A button of its own rather than Qt's built-in split button, so its size, icon and look can be
  // set separately.
  pButtonMenu = new QToolButton(pPanel);
  pButtonMenu->setObjectName(Form.sMenuBtn);
  QSizePolicy MenuPolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  MenuPolicy.setHeightForWidth(pButtonMenu->sizePolicy().hasHeightForWidth());
  pButtonMenu->setSizePolicy(MenuPolicy);
  // Also bounds the arrow picture: 13 pixels wide in a button of at most 18.
  pButtonMenu->setMaximumSize(18, 22);
  pButtonMenu->setFocusPolicy(Qt::NoFocus);
  // The button's own arrow is hidden: its icon draws the arrow.
  SetToolBarLook(pButtonMenu, TOOLBAR_LOOK_LINED);
  pButtonMenu->setIcon(GetIcon(Form.sMenuIcon));
  pButtonMenu->setIconSize(QSize(13, 13));
  // Pressing the button opens its menu at once, without a delay and without triggering an action
  // of the button itself.
  pButtonMenu->setPopupMode(QToolButton::InstantPopup);
  pButtonMenu->setAutoRaise(true);
  // The order of these two calls puts the main button first and the menu button behind it.
  horizontalLayout->addWidget(pButton);
  horizontalLayout->addWidget(pButtonMenu);
  // Comes after both buttons exist, since it writes to pButton.
  retranslateUi(pPanel);
}

// Can be called again for a new language, but only after setupUi, which sets both the flag and the
// button used here.
void Ui_SplitPanel::retranslateUi(QWidget* pPanel) {
  const PANEL_FORM& Form = _aPanels[_IsConnect ? 1 : 0];
  // The context is the panel's own name, so "Reset Panel" is looked up under ResetPanel and not
  // under MainWindow.
  pPanel->setWindowTitle(QCoreApplication::translate(Form.sPanel, Form.sTitle));
  // The button shows its icon only; the empty text keeps Qt from having anything else to draw.
  pButton->setText(QString());
}

//
// CMainFormStyle
//

CMainFormStyle::CMainFormStyle(QMainWindow* pMain) : QObject(pMain), _pMain(pMain) {
  // On the application object the filter sees the events of widgets that do not exist yet, so
  // nobody has to register new windows or dialogs. The price is a call for each event delivered in
  // the GUI thread, which is why eventFilter sorts by type first. The application must exist by
  // now. Qt drops the filter when this object is destroyed.
  QCoreApplication::instance()->installEventFilter(this);
}

// Finds the rule for a widget by its class. The result points to constant text in the table: it
// stays valid for the whole run and must not be freed. Null means the class has no rule, which is
// the usual case.
const char* CMainFormStyle::GetRule(const QWidget* pWidget) {
  for (const FORM_STYLE_RULE& Rule : _aStyleRules) {
    // Works on the final class, because a widget is polished only after its constructors have run.
    if (pWidget->inherits(Rule.sClass)) return Rule.sRule;
  }
  return nullptr;
}

// The widget's rule goes before its own sheet, where the own rules win as they did over the
// main window's. A tab bar inside a widget whose sheet styles the tabs takes that sheet's tabs.
bool CMainFormStyle::eventFilter(QObject* pObject, QEvent* pEvent) {
  // Polish comes once, before a widget is first shown. StyleChange follows a change of its style
  // or sheet, and is needed because a window that sets its own sheet later replaces the text put
  // in here; the rule is then added again.
  const QEvent::Type Type = pEvent->type();
  if ((Type != QEvent::Polish && Type != QEvent::StyleChange) || !pObject->isWidgetType())
    return false;
  // No checked cast is needed, as isWidgetType was tested above.
  QWidget* pWidget = static_cast<QWidget*>(pObject);
  const char* sRule = GetRule(pWidget);
  // The class is tested first since it rules out most widgets cheaply; the walk up the parents is
  // made only for the few that have a rule. Widgets of windows the main window does not own stay
  // untouched.
  if (sRule == nullptr || !_IsInside(pWidget)) return false;
  // The sheet set on this widget itself, without those of its ancestors. It may already contain
  // the rule from an earlier event.
  const QString Own = pWidget->styleSheet();
  // Only bars without a sheet take this path. A bar that has one is under the style-sheet engine
  // anyway, so it goes on and gets the rule as text.
  if ((qobject_cast<QToolBar*>(pWidget) != nullptr ||
       qobject_cast<QStatusBar*>(pWidget) != nullptr) &&
      Own.isEmpty()) {
    // The look without the style-sheet engine, for the bar and the widgets on it. Once: under
    // a sheet of an ancestor the widget's style is the engine's wrapper of it, and a window
    // may have given its bar a look of another kind.
    if (!HasToolBarLook(pWidget)) SetToolBarLook(pWidget, TOOLBAR_LOOK_LINED);
    // Leaves before the sheet is touched, so such a bar keeps an empty sheet.
    return false;
  }
  const QLatin1String Rule(sRule);
  // Ends the recursion. Setting the sheet below causes a StyleChange, which leads back here; this
  // time the sheet begins with the rule and nothing more is done. For a tab bar with no sheet, the
  // first pass sets the rule and the second stops at this line. It also prevents the rule from
  // piling up in front of itself.
  if (Own.startsWith(Rule)) return false;
  // A sheet on the tab bar itself would win over the ancestor's, so in that case none is set.
  if (qobject_cast<QTabBar*>(pWidget) != nullptr && _TabsStyledAbove(pWidget)) return false;
  // In a style sheet the later of two equally specific rules wins, which is why the widget's own
  // text goes last. A sheet "X" becomes the rule, a line break, then "X".
  pWidget->setStyleSheet(Own.isEmpty() ? QString(Rule) : Rule + QLatin1Char('\n') + Own);
  // Each path returns false: the filter only looks on, and the widget still receives its event.
  // Returning true would swallow the polish.
  return false;
}

// In the main window, a window of it or a dialog it owns.
bool CMainFormStyle::_IsInside(const QWidget* pWidget) const {
  // Starts at the parent, so the main window itself does not count as inside. parentWidget also
  // leads from a dialog to its owner, so the walk crosses window borders. A widget without a
  // parent gives false.
  for (const QWidget* p = pWidget->parentWidget(); p != nullptr; p = p->parentWidget())
    if (p == _pMain) return true;
  return false;
}

bool CMainFormStyle::_TabsStyledAbove(const QWidget* pWidget) const {
  // Stops below the main window, whose own sheet is therefore not considered. The search is for
  // plain text: "QTabBar::tab:top" is found, while the rule this filter gives a QTabWidget is not,
  // because it says "QTabWidget::tab-bar". So a tab bar in an ordinary tab widget still gets its
  // rule.
  for (const QWidget* p = pWidget->parentWidget(); p != nullptr && p != _pMain;
       p = p->parentWidget())
    if (p->styleSheet().contains(QLatin1String("QTabBar::tab"))) return true;
  return false;
}
