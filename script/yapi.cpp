// The script commands: their table, the entry points and the table-driven implementation.
#include "script/yapi.h"
#include "script/yapi_priv.h"

#include <QCoreApplication>

#include <array>
#include <cstring>
#include <utility>

#include "core/const.h"
#include "core/log.h"
#include "core/coreif.h"
#include "core/strconv.h"
#include "core/styleids.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/devjob.h"
#include "script/action_table.h"
#include "script/cmdwait.h"
#include "script/projscript.h"
#include "script/script.h"

namespace {

// Short names of the table's columns.
enum : U32 {
  // Flags combine with |, as in GUARD | SETTLE of Target.SaveMemory, and are tested one by one
  // with & in YAPI_Run, _WaitAfter and _WaitForJobs. A row with 0 just runs its action and waits
  // for the jobs it names.
  GUI = YAPI_F_GUI_EVENTS,
  ALWAYS = YAPI_F_WAIT_ALWAYS,
  HALT = YAPI_F_HALT_WAIT,
  STARTUP = YAPI_F_STARTUP_WAIT,
  BPWIN = YAPI_F_BPWIN_WAIT,
  GUARD = YAPI_F_MEM_GUARD,
  STORE = YAPI_F_STORE_FIRST,
  RESETF = YAPI_F_RESET_FLAG,
  BYSW = YAPI_F_WAIT_BY_SWITCH,
  IFSW = YAPI_F_WAIT_IF_SWITCH,
  IFSWO = YAPI_F_WAIT_IF_SWO,
  SETTLE = YAPI_F_SETTLE,
  RESETW = YAPI_F_RESET_WAIT,
  UNTYPED = YAPI_F_UNTYPED,
};
// The widths tell YAPI_ToWidth how to shape the 64-bit result that goes back to the script. The
// choice matters most for errors: a -1 leaves an INTW row as 0xFFFFFFFF, but stays -1 in a row of
// one of the other three widths.
enum : U8 { I64W = YAPI_W_I64, INTW = YAPI_W_INT, MIXW = YAPI_W_I64_INT, SINTW = YAPI_W_SINT };
// Job columns of the table. NONE has to be 0, because _WaitForJobs skips a 0 column and
// YAPI_WaitForJob ignores job type 0. The U8 base type matches the small job numbers: a JT_ value
// above 255 would not compile here.
enum : U8 {
  NONE = 0,
  CONNECT = JT_CONNECT,
  DISCONNECT = JT_DISCONNECT,
  RESET = JT_RESET,
  HALTJ = JT_HALT,
  CONTINUE = JT_CONTINUE,
  STEP_INST = JT_STEP_INST,
  STEP_INTO = JT_STEP_INTO,
  STEP_OVER = JT_STEP_OVER,
  STEP_OUT = JT_STEP_OUT,
  YCMD = JT_EXEC_YELKIN_CMD,
  SET_TPS = JT_SET_TPS,
  CLEAR_TPS = JT_CLEAR_TPS,
  CLEAR_ALL_TPS = JT_CLEAR_ALL_TPS,
  WRITE_REGS = JT_WRITE_REGS,
  WRITE_SYS_REG = JT_WRITE_SYS_REG,
  END_DL = JT_END_DOWNLOAD,
  READ_MEM = JT_READ_MEM,
  WRITE_MEM = JT_WRITE_MEM,
  ERASE = JT_ERASE_CHIP,
  START_SWO = JT_START_SWO_TRACE,
  START_QBX = JT_START_QBX,
  STOP_QBX = JT_STOP_QBX,
  CONFIGURE = JT_CONFIGURE,
  SCP = JT_SET_CONFIG_PARAM,
};

// The commands, in action id blocks. Columns: entry point name, command name (its row of the
// action table, which gives the id and the prototype), argument text forms (yapi_priv.h), jobs
// waited for after success, flags, result width, own implementation.
// clang-format off
#define YAPI_COMMAND_LIST(X) \
  /* File */ \
  X(FileNewProject,              "File.NewProject",              "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(FileNewProjectWizard,        "File.NewProjectWizard",        "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(FileOpen,                    "File.Open",                    "t",  END_DL, NONE, NONE, 0, INTW, nullptr) \
  X(FileOpenProjectInEditor,     "File.OpenProjectInEditor",     "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(FileOpenRecent,              "File.OpenRecent",              "d",  END_DL, NONE, NONE, 0, INTW, nullptr) \
  X(FileLoad,                    "File.Load",                    "ta", END_DL, NONE, NONE, 0, INTW, nullptr) \
  X(FileClose,                   "File.Close",                   "t",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(FileCloseAll,                "File.CloseAll",                "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(FileCloseAllButThis,         "File.CloseAllButThis",         "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(FileCloseAllUnedited,        "File.CloseAllUnedited",        "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(FileReload,                  "File.Reload",                  "t",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(FileSave,                    "File.Save",                    "t",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(FileSaveAs,                  "File.SaveAs",                  "tt", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(FileSaveCopyAs,              "File.SaveCopyAs",              "tt", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(FileSaveProjectAs,           "File.SaveProjectAs",           "t",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(FileSaveAll,                 "File.SaveAll",                 "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(FileExit,                    "File.Exit",                    "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  /* Edit */ \
  X(EditPreference,              "Edit.Preference",              "--", NONE, NONE, NONE, 0, INTW, YAPI_EditPreferenceGen) \
  X(EditSysVar,                  "Edit.SysVar",                  "--", SCP, NONE, NONE, GUI | UNTYPED, INTW, YAPI_EditSysVarGen) \
  X(EditColor,                   "Edit.Color",                   "ct", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(EditFont,                    "Edit.Font",                    "ft", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(EditDisplayFormat,           "Edit.DisplayFormat",           "td", NONE, NONE, NONE, 0, I64W, nullptr) \
  X(EditRefreshRate,             "Edit.RefreshRate",             "td", NONE, NONE, NONE, STORE, I64W, nullptr) \
  X(EditMemZone,                 "Edit.MemZone",                 "tt", NONE, NONE, NONE, STORE, I64W, nullptr) \
  /* Find */ \
  X(FindText,                    "Find.Text",                    "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(FindTextInFiles,             "Find.TextInFiles",             "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(FindTextInTrace,             "Find.TextInTrace",             "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(FindSrcFile,                 "Find.SourceFile",              "t",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(FindFunc,                    "Find.Function",                "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(FindGlobalData,              "Find.GlobalData",              "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  /* Tools */ \
  X(ToolsYelkinSettings,         "Tools.YelkinSettings",         "",   CONFIGURE, NONE, NONE, 0, MIXW, nullptr) \
  X(ToolsTraceSettings,          "Tools.TraceSettings",          "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ToolsSemihostingSettings,    "Tools.SemihostingSettings",    "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ToolsPreferences,            "Tools.Preferences",            "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ToolsSysVars,                "Tools.SysVars",                "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  /* Debug */ \
  X(DebugStart,                  "Debug.Start",                  "",   NONE, NONE, NONE, STARTUP, I64W, nullptr) \
  X(DebugStop,                   "Debug.Stop",                   "",   DISCONNECT, NONE, NONE, 0, MIXW, nullptr) \
  X(DebugConnect,                "Debug.Connect",                "",   NONE, NONE, NONE, STARTUP, I64W, nullptr) \
  X(DebugDisconnect,             "Debug.Disconnect",             "",   DISCONNECT, NONE, NONE, 0, MIXW, nullptr) \
  X(DebugDownload,               "Debug.Download",               "",   END_DL, NONE, NONE, 0, MIXW, nullptr) \
  X(DebugContinue,               "Debug.Continue",               "",   CONTINUE, NONE, NONE, 0, MIXW, nullptr) \
  X(DebugHalt,                   "Debug.Halt",                   "",   HALTJ, NONE, NONE, HALT, MIXW, nullptr) \
  X(DebugReset,                  "Debug.Reset",                  "",   NONE, NONE, NONE, RESETW, INTW, nullptr) \
  X(DebugStepInto,               "Debug.StepInto",               "",   STEP_INTO, STEP_INST, NONE, 0, MIXW, nullptr) \
  X(DebugStepOver,               "Debug.StepOver",               "",   STEP_OVER, STEP_INST, NONE, 0, MIXW, nullptr) \
  X(DebugStepOut,                "Debug.StepOut",                "",   STEP_OUT, STEP_INST, NONE, 0, MIXW, nullptr) \
  X(DebugSetNextPC,              "Debug.SetNextPC",              "a",  WRITE_REGS, NONE, NONE, 0, INTW, nullptr) \
  X(DebugSetNextStmnt,           "Debug.SetNextStatement",       "t",  WRITE_REGS, NONE, NONE, 0, MIXW, nullptr) \
  X(DebugRunTo,                  "Debug.RunTo",                  "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(DebugSetResetMode,           "Debug.SetResetMode",           "R",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(DebugSetConnectMode,         "Debug.SetConnectMode",         "C",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(DebugReadIntoInstCache,      "Debug.ReadIntoInstCache",      "ah", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(DebugIsHalted,               "Debug.IsHalted",               "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(DebugLoadSnapshot,           "Debug.LoadSnapshot",           "t",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(DebugSaveSnapshot,           "Debug.SaveSnapshot",           "tu", NONE, NONE, NONE, 0, INTW, nullptr) \
  /* Snapshot */ \
  X(SnapshotSaveReg,             "Snapshot.SaveReg",             "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(SnapshotSaveU32,             "Snapshot.SaveU32",             "hh", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(SnapshotLoadReg,             "Snapshot.LoadReg",             "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(SnapshotLoadU32,             "Snapshot.LoadU32",             "h",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(SnapshotReadReg,             "Snapshot.ReadReg",             "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(SnapshotReadU32,             "Snapshot.ReadU32",             "h",  NONE, NONE, NONE, 0, INTW, nullptr) \
  /* Help, Util, Script, OS, Timeline */ \
  X(HelpAbout,                   "Help.About",                   "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(HelpUserGuide,               "Help.UserGuide",               "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(HelpReleaseNotes,            "Help.ReleaseNotes",            "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(HelpCommands,                "Help.Commands",                "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(UtilSleep,                   "Util.Sleep",                   "d",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(UtilLog,                     "Util.Log",                     "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(UtilLogHex,                  "Util.LogHex",                  "th", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(UtilError,                   "Util.Error",                   "tu", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ScriptExec,                  "Script.Exec",                  "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ScriptDefineConst,           "Script.DefineConst",           "tt", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(OSAddContextSwitchSymbol,    "OS.AddContextSwitchSymbol",    "t", NONE, NONE, NONE, 0, I64W, nullptr) \
  X(TimelineReset,               "Timeline.Reset",               "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  /* Window, Toolbar */ \
  X(WindowShow,                  "Window.Show",                  "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(WindowClose,                 "Window.Close",                 "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(WindowCloseAll,              "Window.CloseAll",              "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(WindowSetDisplayFormat,      "Window.SetDisplayFormat",      "td", NONE, NONE, NONE, 0, I64W, nullptr) \
  X(WindowAdd,                   "Window.Add",                   "tt", NONE, NONE, NONE, 0, I64W, nullptr) \
  X(WindowInsert,                "Window.Insert",                "ttd", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(WindowRemove,                "Window.Remove",                "tt", NONE, NONE, NONE, 0, I64W, nullptr) \
  X(WindowClear,                 "Window.Clear",                 "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(WindowExpandAll,             "Window.ExpandAll",             "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(WindowCollapseAll,           "Window.CollapseAll",           "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(WindowShowFullScreen,        "Window.ShowFullScreen",        "d",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(WindowWaitForUpdateComplete, "Window.WaitForUpdateComplete", "u", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(WindowExport,                "Window.Export",                "tt", NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ToolbarShow,                 "Toolbar.Show",                 "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ToolbarClose,                "Toolbar.Close",                "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  /* Project */ \
  X(ProjectSetDevice,            "Project.SetDevice",            "t",  SCP, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectSetFlashLoader,       "Project.SetFlashLoader",       "t",  SCP, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectSetYelkinScript,      "Project.SetYelkinScript",      "t",  SCP, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectSetYelkinLogFile,     "Project.SetYelkinLogFile",     "t",  SCP, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectAddSvdFile,           "Project.AddSvdFile",           "t",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectSetHostIF,            "Project.SetHostIF",            "tt", SCP, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectSetTargetIF,          "Project.SetTargetIF",          "t",  SCP, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectSetTIFSpeed,          "Project.SetTIFSpeed",          "t",  SCP, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectSetJTAGConfig,        "Project.SetJTAGConfig",        "dd", SCP, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectConfigSWO,            "Project.ConfigSWO",            "tt", START_SWO, NONE, NONE, IFSWO, INTW, nullptr) \
  X(ProjectSetSWO,               "Project.SetSWO",               "dtt", START_SWO, NONE, NONE, IFSW, INTW, nullptr) \
  X(ProjectSetSemihosting,       "Project.SetSemihosting",       "d",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ProjectConfigSemihosting,    "Project.ConfigSemihosting",    "t", NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ProjectSetQBX,               "Project.SetQBX",               "d",  START_QBX, STOP_QBX, NONE, BYSW, INTW, nullptr) \
  X(ProjectAddQBXSearchRange,    "Project.AddQBXSearchRange",    "ah", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectAddRootPath,          "Project.AddRootPath",          "t",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectAddSearchPath,        "Project.AddSearchPath",        "t", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectAddFileAlias,         "Project.AddFileAlias",         "tt", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectAddPathSubstitute,    "Project.AddPathSubstitute",    "tt", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectSetOSPlugin,          "Project.SetOSPlugin",          "t",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectSetCorePlugin,        "Project.SetCorePlugin",        "t",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectSetDasmPlugin,        "Project.SetDisassemblyPlugin", "t", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectSetSmartViewPlugin,   "Project.SetSmartViewPlugin",   "t", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectSetBPType,            "Project.SetBPType",            "d",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ProjectRelocateSymbols,      "Project.RelocateSymbols",      "td", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectSetTraceSource,       "Project.SetTraceSource",       "t",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectSetTracePortWidth,    "Project.SetTracePortWidth",    "d",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ProjectSetTraceTiming,       "Project.SetTraceTiming",       "dddd", NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ProjectSetTraceFile,         "Project.SetTraceFile",         "tub", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectSetConsoleLogFile,    "Project.SetConsoleLogFile",    "t", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectSetTerminalLogFile,   "Project.SetTerminalLogFile",   "t", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectDisableSessionSave,   "Project.DisableSessionSave",   "h", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectSetMemZoneRunning,    "Project.SetMemZoneRunning",    "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ProjectConfigDisassembly,    "Project.ConfigDisassembly",    "h", NONE, NONE, NONE, 0, INTW, nullptr) \
  /* Show */ \
  X(ShowData,                    "Show.Data",                    "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ShowMemoryMap,               "Show.MemoryMap",               "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ShowSource,                  "Show.Source",                  "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ShowDefinition,              "Show.Definition",              "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ShowDeclaration,             "Show.Declaration",             "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ShowDisassembly,             "Show.Disassembly",             "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ShowCallGraph,               "Show.CallGraph",               "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ShowInstTrace,               "Show.InstTrace",               "d",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ShowMemory,                  "Show.Memory",                  "a",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ShowLine,                    "Show.Line",                    "d",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ShowPC,                      "Show.PC",                      "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ShowPCLine,                  "Show.PCLine",                  "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ShowNextResult,              "Show.NextResult",              "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ShowPrevResult,              "Show.PrevResult",              "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ShowValueSource,             "Show.ValueSource",             "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ShowValueDisassembly,        "Show.ValueDisassembly",        "t", NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ShowValueData,               "Show.ValueData",               "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  /* Trace */ \
  X(TraceSetPoint,               "Trace.SetPoint",               "Ot", SET_TPS, NONE, NONE, ALWAYS, INTW, nullptr) \
  X(TraceClearPoint,             "Trace.ClearPoint",             "t",  CLEAR_TPS, NONE, NONE, ALWAYS, INTW, nullptr) \
  X(TraceEnablePoint,            "Trace.EnablePoint",            "t",  SET_TPS, NONE, NONE, ALWAYS, INTW, nullptr) \
  X(TraceDisablePoint,           "Trace.DisablePoint",           "t",  SET_TPS, NONE, NONE, ALWAYS, INTW, nullptr) \
  X(TraceClearAllPoints,         "Trace.ClearAllPoints",         "",   CLEAR_ALL_TPS, NONE, NONE, ALWAYS, INTW, nullptr) \
  X(TraceReset,                  "Trace.Reset",                  "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  /* Break */ \
  X(BreakSetOnSrc,               "Break.SetOnSrc",               "t",  NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakSetOnSrcEx,             "Break.SetOnSrcEx",             "tP", NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakClearOnSrc,             "Break.ClearOnSrc",             "t",  NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakEnableOnSrc,            "Break.EnableOnSrc",            "t",  NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakDisableOnSrc,           "Break.DisableOnSrc",           "t",  NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakEnableAll,              "Break.EnableAll",              "",   NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakDisableAll,             "Break.DisableAll",             "",   NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakSetOnData,              "Break.SetOnData",              "amTSh8", NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakClearOnData,            "Break.ClearOnData",            "amTSh8", NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakEnableOnData,           "Break.EnableOnData",           "amTSh8", NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakDisableOnData,          "Break.DisableOnData",          "amTSh8", NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakSetOnSymbol,            "Break.SetOnSymbol",            "tTShm", NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakClearOnSymbol,          "Break.ClearOnSymbol",          "tTShm", NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakEnableOnSymbol,         "Break.EnableOnSymbol",         "tTShm", NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakDisableOnSymbol,        "Break.DisableOnSymbol",        "tTShm", NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakSet,                    "Break.Set",                    "a",  NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakSetEx,                  "Break.SetEx",                  "ap", NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakClear,                  "Break.Clear",                  "a",  NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakEnable,                 "Break.Enable",                 "a",  NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakDisable,                "Break.Disable",                "a",  NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakClearAll,               "Break.ClearAll",               "",   NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakClearAllOnData,         "Break.ClearAllOnData",         "",   NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakEdit,                   "Break.Edit",                   "ttddttt", NONE, NONE, NONE, 0, I64W, nullptr) \
  X(BreakEditOnData,             "Break.EditOnData",             "amTSh8", NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakEditOnSymbol,           "Break.EditOnSymbol",           "tTSh8", NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakSetVectorCatch,         "Break.SetVectorCatch",         "u",  NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakSetType,                "Break.SetType",                "ty", NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakSetCommand,             "Break.SetCommand",             "tt", NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakSetCommandOnAddr,       "Break.SetCmdOnAddr",           "at", NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  /* Target, Register, Exec */ \
  X(TargetSetReg,                "Target.SetReg",                "th", WRITE_REGS, WRITE_MEM, WRITE_SYS_REG, RESETF, INTW, nullptr) \
  X(TargetGetReg,                "Target.GetReg",                "t",  NONE, NONE, NONE, RESETF, I64W, nullptr) \
  X(TargetWriteU64,              "Target.WriteU64",              "--", NONE, NONE, NONE, 0, INTW, YAPI_TargetWriteGen) \
  X(TargetWriteU32,              "Target.WriteU32",              "--", NONE, NONE, NONE, 0, INTW, YAPI_TargetWriteGen) \
  X(TargetWriteU16,              "Target.WriteU16",              "--", NONE, NONE, NONE, 0, INTW, YAPI_TargetWriteGen) \
  X(TargetWriteU8,               "Target.WriteU8",               "--", NONE, NONE, NONE, 0, INTW, YAPI_TargetWriteGen) \
  X(TargetReadU64,               "Target.ReadU64",               "-",  NONE, NONE, NONE, 0, I64W, YAPI_TargetReadGen) \
  X(TargetReadU32,               "Target.ReadU32",               "-",  NONE, NONE, NONE, 0, I64W, YAPI_TargetReadGen) \
  X(TargetReadU16,               "Target.ReadU16",               "-",  NONE, NONE, NONE, 0, I64W, YAPI_TargetReadGen) \
  X(TargetReadU8,                "Target.ReadU8",                "-",  NONE, NONE, NONE, 0, I64W, YAPI_TargetReadGen) \
  X(TargetReadMemory,            "Target.ReadMemory",            "--", NONE, NONE, NONE, 0, INTW, YAPI_TargetReadMemoryGen) \
  X(TargetFillMemory,            "Target.FillMemory",            "ahh", WRITE_MEM, END_DL, NONE, GUARD, INTW, nullptr) \
  X(TargetFillMemoryEx,          "Target.FillMemoryEx",          "ahhh", WRITE_MEM, END_DL, NONE, GUARD, INTW, nullptr) \
  X(TargetSaveMemory,            "Target.SaveMemory",            "tah", READ_MEM, NONE, NONE, GUARD | SETTLE, INTW, nullptr) \
  X(TargetLoadMemory,            "Target.LoadMemory",            "ta", WRITE_MEM, END_DL, NONE, GUARD, INTW, nullptr) \
  X(TargetSetAccessWidth,        "Target.SetAccessWidth",        "u",  SCP, NONE, NONE, 0, INTW, nullptr) \
  X(TargetSetEndianess,          "Target.SetEndianess",          "d",  SCP, NONE, NONE, 0, INTW, nullptr) \
  X(TargetLoadMemoryMap,         "Target.LoadMemoryMap",         "t",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(TargetAddMemorySegment,      "Target.AddMemorySegment",      "tah", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(TargetPowerOn,               "Target.PowerOn",               "d",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(TargetEraseChip,             "Target.EraseChip",             "",   ERASE, NONE, NONE, 0, INTW, nullptr) \
  X(RegisterAddr,                "Register.Addr",                "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ExecConnect,                 "Exec.Connect",                 "",   CONNECT, NONE, NONE, GUI, INTW, nullptr) \
  X(ExecReset,                   "Exec.Reset",                   "",   RESET, NONE, NONE, HALT, INTW, nullptr) \
  X(ExecDownload,                "Exec.Download",                "t",  WRITE_MEM, END_DL, NONE, 0, INTW, nullptr) \
  X(ExecCommand,                 "Exec.Command",                 "t",  YCMD, NONE, NONE, 0, INTW, nullptr) \
  X(ExecAddCommandOnOpen,        "Exec.AddCommandOnOpen",        "td", YCMD, NONE, NONE, 0, INTW, nullptr) \
  /* Export */ \
  X(ExportCodeProfile,           "Export.CodeProfile",           "tdt", NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ExportDasm,                  "Export.Disassembly",           "ttu", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ExportTrace,                 "Export.Trace",                 "tu", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ExportPowerGraphs,           "Export.PowerGraphs",           "t",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ExportDataGraphs,            "Export.DataGraphs",            "t",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ExportCodeProfileCSV,        "Profile.ExportCSV",            "tddt", NONE, NONE, NONE, 0, I64W, nullptr) \
  /* Elf */ \
  X(ElfGetBaseAddr,              "Elf.GetBaseAddr",              "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ElfGetFileClass,             "Elf.GetFileClass",             "",   NONE, NONE, NONE, 0, SINTW, nullptr) \
  X(ElfGetEntryPointPC,          "Elf.GetEntryPointPC",          "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ElfGetEntryFuncPC,           "Elf.GetEntryFuncPC",           "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ElfGetExprValue,             "Elf.GetExprValue",             "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ElfGetEndianess,             "Elf.GetEndianess",             "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ElfSetConfig,                "Elf.SetConfig",                "u",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ElfPrintSectionInfo,         "Elf.PrintSectionInfo",         "u",  NONE, NONE, NONE, 0, INTW, nullptr) \
  /* Profile, Coverage */ \
  X(ProfileExclude,              "Profile.Exclude",              "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ProfileInclude,              "Profile.Include",              "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ProfileReset,                "Profile.Reset",                "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(CoverageExclude,             "Coverage.Exclude",             "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(CoverageInclude,             "Coverage.Include",             "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(CoverageExcludeNOPs,         "Coverage.ExcludeNOPs",         "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  /* Watch */ \
  X(WatchQuick,                  "Watch.Quick",                  "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(WatchAdd,                    "Watch.Add",                    "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(WatchInsert,                 "Watch.Insert",                 "td", NONE, NONE, NONE, 0, I64W, nullptr) \
  X(WatchRemove,                 "Watch.Remove",                 "t",  NONE, NONE, NONE, 0, I64W, nullptr)
// Turns one list entry into a YAPI_ROW. The id and the prototype both come from the command name,
// so a row cannot disagree with the action table about them. The FileOpen entry becomes
// {"FileOpen", its id, its prototype, "t", {END_DL, NONE, NONE}, 0, INTW, nullptr}. All parts must
// be constant expressions, as _aRows is constexpr.
#define YAPI_ROW_INIT(Name, Command, Forms, J1, J2, J3, Flags, Width, Special) \
  {#Name, ACTION_ID(Command), ACTION_GetTablePrototype(ACTION_ID(Command)), Forms, {J1, J2, J3}, \
   Flags, Width, Special},
// clang-format on
constexpr YAPI_ROW _aRows[] = {YAPI_COMMAND_LIST(YAPI_ROW_INIT)};
#undef YAPI_ROW_INIT
// Also the length of the entry point array, in which a row's position is the position of its
// function.
constexpr I32 _NumRows = (I32)(sizeof(_aRows) / sizeof(_aRows[0]));

// Rows registered with the interpreter under the implementation's own name, not an entry
// point's (they check their string argument the same way).
enum : I32 {
  // YAPI_GetEntryPoint tests for these two before it looks into the table, and _CheckStringArgs
  // leaves out the "Gen" ending of their names. Both still have a row, and their calls end in
  // _Entry like the others.
  ID_REGISTER_ADDR = ACTION_ID("Register.Addr"),
  ID_PROFILE_RESET = ACTION_ID("Profile.Reset")
};
// The register commands the plug-in hosts call.
enum : I32 {
  // The C++ methods at the end of the file pass these ids straight to the action, without a row
  // lookup.
  ID_TARGET_SET_REG = ACTION_ID("Target.SetReg"),
  ID_TARGET_GET_REG = ACTION_ID("Target.GetReg")
};

// Written by hand because std::strlen is no constant expression, while this length is needed at
// compile time by the table check and by _EntryOf. The text must not be null.
constexpr size_t _Len(const char* s) {
  size_t n = 0;
  while (s[n] != 0)
    n++;
  return n;
}

// The number of parameters a prototype declares: none for "()" and "(void)", else one more
// than its commas; -1 without a parameter list.
constexpr I32 _CountParams(const char* s) {
  // Skips the return type and the name. For "int F(const char* a, int b)" the loop stops at the
  // parenthesis, and the single comma behind it gives 2.
  while (*s != 0 && *s != '(')
    s++;
  // The test also steps over the parenthesis. A text without one has ended the loop at its
  // terminating 0 and gives -1.
  if (*s++ != '(') return -1;
  while (*s == ' ')
    s++;
  // Blanks were skipped first, so "( )" counts as an empty list like "()".
  if (*s == ')') return 0;
  // Compares with "void" letter by letter. It means an empty list only when ')' follows directly:
  // "(void* p)" matches the four letters, but then meets '*' and is counted as one parameter
  // below.
  const char* sVoid = "void";
  const char* p = s;
  while (*sVoid != 0 && *p == *sVoid) {
    p++;
    sVoid++;
  }
  if (*sVoid == 0 && *p == ')') return 0;
  // The count restarts at s, not at p, so a partial match with "void" skips nothing. The first ')'
  // ends it, so a parameter type must not contain parentheses of its own.
  I32 n = 1;
  for (; *s != 0 && *s != ')'; s++)
    n += *s == ',' ? 1 : 0;
  // A list that is never closed gives -1, which no length of a form text can equal, so the check
  // of the table fails.
  return *s == ')' ? n : -1;
}

// Every row is a script command of the table with one argument form per parameter.
constexpr bool _RowsMatchTheTable() {
  // The row's id serves as an index into ACTION_aTableRows. As this runs at compile time, an id
  // outside that array is a compile error and not a stray read.
  for (const YAPI_ROW& Row : _aRows) {
    if (!ACTION_aTableRows[Row.Id].bScript) return false;
    if (_CountParams(Row.sPrototype) != (I32)_Len(Row.sForms)) return false;
  }
  // The fixed number makes a row that was dropped or added by accident fail the build. Whoever
  // adds or removes a command has to change it here as well.
  return _NumRows == 225;
}
// The two counts must agree because the entry point takes as many parameters as the form text has
// letters, while _CheckStringArgs walks the arguments by the prototype. With a form text too
// short, it could read beyond the end of the argument array.
static_assert(_RowsMatchTheTable(), "one row per script command, one form per parameter");

//
// Entry points: one per row, with as many 64-bit parameters as the prototype declares.
//

I64 _Entry(size_t Index, const I64* paArg);

// Each row gets a function of its own, with the row's index built in as a template argument, so
// the caller passes nothing but the command's arguments. Without parameters the array is null;
// that is fine because the argument loops then run zero times and _WaitForJobs tests for null.
template <size_t I> I64 _Gen0() {
  return _Entry(I, nullptr);
}
// The arguments are gathered in a local array that ends with the call. Neither YAPI_Run nor a
// row's own implementation may keep the pointer.
template <size_t I> I64 _Gen1(I64 a) {
  const I64 v[] = {a};
  return _Entry(I, v);
}
template <size_t I> I64 _Gen2(I64 a, I64 b) {
  const I64 v[] = {a, b};
  return _Entry(I, v);
}
template <size_t I> I64 _Gen3(I64 a, I64 b, I64 c) {
  const I64 v[] = {a, b, c};
  return _Entry(I, v);
}
template <size_t I> I64 _Gen4(I64 a, I64 b, I64 c, I64 d) {
  const I64 v[] = {a, b, c, d};
  return _Entry(I, v);
}
template <size_t I> I64 _Gen5(I64 a, I64 b, I64 c, I64 d, I64 e) {
  const I64 v[] = {a, b, c, d, e};
  return _Entry(I, v);
}
template <size_t I> I64 _Gen6(I64 a, I64 b, I64 c, I64 d, I64 e, I64 f) {
  const I64 v[] = {a, b, c, d, e, f};
  return _Entry(I, v);
}
// The longest variant. Break.Edit, with the form text "ttddttt", is the one row that needs it.
template <size_t I> I64 _Gen7(I64 a, I64 b, I64 c, I64 d, I64 e, I64 f, I64 g) {
  const I64 v[] = {a, b, c, d, e, f, g};
  return _Entry(I, v);
}

// Chooses the _Gen template by the number of form letters, so "ta" of File.Load leads to _Gen2.
// The cast just drops the signature to let all functions share one array type; whoever calls the
// pointer must still pass as many 64-bit integers as the row has letters.
template <size_t I> ACTION_SCRIPT_FUNC* _EntryOf() {
  constexpr size_t N = _Len(_aRows[I].sForms);
  // Without this check an eighth parameter would silently end in the last branch and be lost. A
  // longer command needs a _Gen8 and one more branch here.
  static_assert(N <= 7, "no command has more than 7 parameters");
  if constexpr (N == 0)
    return (ACTION_SCRIPT_FUNC*)&_Gen0<I>;
  else if constexpr (N == 1)
    return (ACTION_SCRIPT_FUNC*)&_Gen1<I>;
  else if constexpr (N == 2)
    return (ACTION_SCRIPT_FUNC*)&_Gen2<I>;
  else if constexpr (N == 3)
    return (ACTION_SCRIPT_FUNC*)&_Gen3<I>;
  else if constexpr (N == 4)
    return (ACTION_SCRIPT_FUNC*)&_Gen4<I>;
  else if constexpr (N == 5)
    return (ACTION_SCRIPT_FUNC*)&_Gen5<I>;
  else if constexpr (N == 6)
    return (ACTION_SCRIPT_FUNC*)&_Gen6<I>;
  else
    return (ACTION_SCRIPT_FUNC*)&_Gen7<I>;
}

// Expands to _EntryOf<0>(), _EntryOf<1>() and so on, which puts the function of _aRows[i] at
// position i. YAPI_GetEntryPoint depends on that order.
template <size_t... Is>
std::array<ACTION_SCRIPT_FUNC*, sizeof...(Is)> _MakeEntries(std::index_sequence<Is...>) {
  return {_EntryOf<Is>()...};
}

const std::array<ACTION_SCRIPT_FUNC*, _NumRows>& _Entries() {
  // Built once, at the first call; the initialization of a local static is thread-safe in C++. The
  // array is const afterwards.
  static const auto aEntries = _MakeEntries(std::make_index_sequence<_NumRows>());
  return aEntries;
}

// The entry point's duty: every string parameter must be a text in the script heap.
bool _CheckStringArgs(const YAPI_ROW& Row, const I64* paArg) {
  // The types come from the prototype and not from the form letters, so the rows with '-' forms
  // have their strings checked too. YAPI_GetParamTypes fills at most YAPI_MAX_ARGS entries.
  U8 aType[YAPI_MAX_ARGS];
  const I32 n = YAPI_GetParamTypes(Row, aType);
  const bool Direct = Row.Id == ID_REGISTER_ADDR || Row.Id == ID_PROFILE_RESET;
  // The name handed to the check along with each string: Target.GetReg gives
  // "YAPI::TargetGetRegGen", while Register.Addr gives plain "YAPI::RegisterAddr".
  const QByteArray Name = QByteArray("YAPI::") + Row.sName + (Direct ? "" : "Gen");
  for (I32 i = 0; i < n; i++) {
    // The first string that fails ends the check, so the strings after it are not looked at.
    if (aType[i] == YAPI_PT_STR && !PROJSCRIPT_CheckStringArg(paArg[i], Name.constData()))
      return false;
  }
  return true;
}

// The common path of all entry points. A string that fails the check gives 0xFFFFFFFF whatever the
// row's width is, so a row with a 64-bit result returns 4294967295 here and not -1. paArg may be
// null just for a row without parameters.
I64 _Entry(size_t Index, const I64* paArg) {
  const YAPI_ROW& Row = _aRows[Index];
  if (!_CheckStringArgs(Row, paArg)) return YAPI_ToWidth(YAPI_W_INT, -1);
  // An own implementation receives the raw arguments and takes over the whole command, including
  // its waits. These rows have '-' as form letters, which YAPI_MakeArgText refuses, so they could
  // not run through YAPI_Run.
  return Row.pfSpecial != nullptr ? Row.pfSpecial(Row, paArg) : YAPI_Run(Row, paArg);
}

//
// Argument texts
//

// The value of a raw 64-bit argument at its parameter's width.
I64 _Signed(U8 Type, I64 v) {
  // Entry points take each argument as 64 bits whatever type the prototype declares, so the bits
  // above the declared width are dropped here. 0xFFFFFFFF becomes -1 for an I32 and 4294967295 for
  // a U32. 64-bit values and string addresses pass unchanged.
  switch (Type) {
  case YAPI_PT_I32:
    return (I32)v;
  case YAPI_PT_U32:
    return (U32)v;
  case YAPI_PT_I16:
    return (I16)v;
  case YAPI_PT_I8:
    return (I8)v;
  case YAPI_PT_U8:
    return (U8)v;
  default:
    return v;
  }
}

U64 _Unsigned(U8 Type, I64 v) {
  // Here a signed type keeps its bit pattern with zeros above it. An I8 of -1 gives 0xFF and not
  // sixteen F digits, so a hexadecimal text shows just the bits the parameter really has.
  switch (Type) {
  case YAPI_PT_I32:
  case YAPI_PT_U32:
    return (U32)v;
  case YAPI_PT_I16:
    return (U16)v;
  case YAPI_PT_I8:
  case YAPI_PT_U8:
    return (U8)v;
  default:
    return (U64)v;
  }
}

// One entry of the lists that _NameOf searches. The names are string literals, so the lists own
// nothing.
struct NAMED_VALUE {
  I64 Value;         // the constant's value
  const char* sName; // its name
};
// Keeps the constant's value and its identifier as text, and drops the Display column. The action
// is thus given the name as a script would write it.
#define YAPI_NAMED(Name, Value, Display) {Value, #Name},
// YAPI_MakeArgText picks one of these five lists by form letter: R, C, T, S and O, in this order.
const NAMED_VALUE _aResetModes[] = {CONST_RESET_MODE_LIST(YAPI_NAMED)};
const NAMED_VALUE _aConnectModes[] = {CONST_CONNECT_MODE_LIST(YAPI_NAMED)};
const NAMED_VALUE _aAccessTypes[] = {CONST_ACCESS_TYPE_LIST(YAPI_NAMED)};
const NAMED_VALUE _aAccessSizes[] = {CONST_ACCESS_WIDTH_LIST(YAPI_NAMED)};
const NAMED_VALUE _aTraceOps[] = {CONST_TRACEPOINT_OP_LIST(YAPI_NAMED)};
#undef YAPI_NAMED

// Searches from the front, so the first name wins if two constants share a value. A value that is
// not listed gives a null QString, which YAPI_MakeArgText passes on as an empty text instead of
// refusing the call.
template <size_t N> QString _NameOf(const NAMED_VALUE (&aList)[N], I64 Value) {
  for (const NAMED_VALUE& e : aList) {
    if (e.Value == Value) return QLatin1String(e.sName);
  }
  return QString();
}

// Digits of an address text: twice the core's code address size; 0 (as many as needed)
// while no core is known.
U32 _AddrDigits() {
  // A size of 4 bytes gives 8 digits, and 8 bytes or more give 16, the most a 64-bit value can
  // fill. Size 0 gives 0 digits, which also turns off the range check in _AddrText.
  const U32 Size = Core::Info.CodeAddrSize;
  return Size >= 8 ? 16 : 2 * Size;
}

// Refuse separates the two address forms: 'a' rejects a value that does not fit the core's address
// space, 'm' cuts it to fit. On refusal pText is left as it was.
bool _AddrText(U64 Value, bool Refuse, QVariant* pText) {
  const U32 Digits = _AddrDigits();
  // Both ends are left out for a reason. With 0 digits the mask would be 0 and wipe out the
  // address; with 16 digits the shift would be by 64, which is undefined for a 64-bit value, and
  // no value could be too large anyway.
  if (Digits > 0 && Digits < 16) {
    // With 8 digits Max is 2^32 - 1 = 0xFFFFFFFF. The value 0x100000010 is then refused for form
    // 'a' and becomes 0x10 for form 'm'.
    const U64 Max = (1ULL << (4 * Digits)) - 1;
    if (Value > Max && Refuse) return false;
    Value &= Max;
  }
  *pText = StrConv::HexToStr(Value, Digits, true, false, false);
  return true;
}

// Uses the same style switches as _AddrText, so that numbers and addresses look alike in the
// command texts.
QString _Hex(U64 Value, U32 Digits) {
  return StrConv::HexToStr(Value, Digits, true, false, false);
}

// The script's text at an address; the entry point has checked it.
QString _ScriptText(I64 Addr) {
  // Addr is a place in the heap of the current script and not a pointer of this process, so it has
  // to go through SCRIPT_GetText. QString::fromUtf8 makes a copy, which stays valid if the
  // script's memory changes while the action runs.
  const char* s = SCRIPT_GetText(SCRIPT_GetCurrent(), Addr);
  return s != nullptr ? QString::fromUtf8(s) : QString();
}

bool _IsSwoCaptureActive() {
  // Asked after the action has run, so it sees the trace source as the action left it.
  // Project.ConfigSWO uses it to wait for START_SWO only when SWO is the source.
  return SYSVAR_GetInt(VAR_TRACE_SOURCE) == YAPI_TRACE_SOURCE_SWO;
}

// The jobs a row waits for after its action gave Result.
void _WaitForJobs(const YAPI_ROW& Row, const I64* paArg, I64 Result) {
  // Result must still be the raw 64-bit value, with errors below 0. A failed action skips the
  // waits except in the rows with ALWAYS, such as Trace.SetPoint, which wait for their job in
  // either case.
  if (Result < 0 && !(Row.Flags & YAPI_F_WAIT_ALWAYS)) return;
  // The switch is the first argument, read as a 32-bit integer, so 0x100000000 counts as off. The
  // null test covers the commands without parameters.
  const bool Switch = paArg != nullptr && (I32)paArg[0] != 0;
  const bool Gui = (Row.Flags & YAPI_F_GUI_EVENTS) != 0;
  if (Row.Flags & YAPI_F_WAIT_BY_SWITCH) {
    // The two columns are alternatives here and not a sequence: Project.SetQBX waits for START_QBX
    // when its argument is 1 and for STOP_QBX when it is 0.
    YAPI_WaitForJob(Switch ? Row.aJob[0] : Row.aJob[1], Gui);
    return;
  }
  // Project.SetSWO with 0 as its first argument ends here and waits for nothing; any other value
  // goes on to START_SWO.
  if ((Row.Flags & YAPI_F_WAIT_IF_SWITCH) && !Switch) return;
  if ((Row.Flags & YAPI_F_WAIT_IF_SWO) && !_IsSwoCaptureActive()) return;
  // The waits follow each other in column order. Debug.StepInto first waits for STEP_INTO and then
  // for STEP_INST, and skips its empty third column.
  for (U8 Job : Row.aJob) {
    if (Job != 0) YAPI_WaitForJob(Job, Gui);
  }
}

bool _HasDevice() {
  // While there is no device object, the job, halt and start-up waits are skipped, so a script can
  // run its commands without one.
  return CDevice::GetIfCreated() != nullptr;
}

// The waits after the action; the result, which the start-up and reset waits replace.
I64 _WaitAfter(const YAPI_ROW& Row, const I64* paArg, I64 Result) {
  // The reset wait replaces everything below. It is given the result even when the action failed,
  // and what it returns becomes the command's result. Job columns and other flags of such a row
  // would have no effect; Debug.Reset has none.
  if (Row.Flags & YAPI_F_RESET_WAIT) return YAPI_WaitForReset(Result);
  _WaitForJobs(Row, paArg, Result);
  // The waits below follow a successful action only. This also stops the rows with ALWAYS, whose
  // job wait has already taken place at this point.
  if (Result < 0) return Result;
  // Comes after the job wait, so Debug.Halt first lets its HALT job finish and then waits for the
  // target. The outcome of this wait does not change the command's result.
  if ((Row.Flags & YAPI_F_HALT_WAIT) && _HasDevice()) _WaitForTargetHaltedOrTO();
  // The rows with this flag name no jobs, so this is the one wait of the breakpoint commands that
  // carry it.
  if (Row.Flags & YAPI_F_BPWIN_WAIT) _WaitForBpWinUpdateComplete();
  // Gives events that are already queued a turn, for about 1 ms at most, before the script goes
  // on. User input is held back, so that no click or key press is handled in the middle of the
  // command.
  if (Row.Flags & YAPI_F_SETTLE)
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 1);
  // For Debug.Start and Debug.Connect the outcome of the start-up replaces the action's result.
  // Without a device there is nothing to wait for, and the action's result stands.
  if ((Row.Flags & YAPI_F_STARTUP_WAIT) && _HasDevice())
    return _WaitForDebugSessionStartupCompletion();
  return Result;
}

// The argument texts of a row; false when a value is refused, an address beyond the core's
// address space with an error that names the command and the value.
bool _MakeArgTexts(const YAPI_ROW& Row, const I64* paArg, QVariant* paText, I32* pNum) {
  U8 aType[YAPI_MAX_ARGS];
  const I32 n = YAPI_GetParamTypes(Row, aType);
  // The compile-time check counted just the commas; here the types have been read as well, and an
  // unknown one gives -1. Equal counts also keep the index into sForms inside the text.
  if (n < 0 || (size_t)n != _Len(Row.sForms)) return false;
  for (I32 i = 0; i < n; i++) {
    // A text that could be made goes straight on to the next argument, so the lines below handle
    // refusals only. Texts made before a refusal stay in paText, but pNum is not set and the
    // caller must drop them.
    if (YAPI_MakeArgText(Row.sForms[i], aType[i], paArg[i], &paText[i])) continue;
    // Form 'a' is the one form that fails because of its value. Any other refusal comes from an
    // unknown form letter, which is a matter of the table and not of the script, and gets no
    // message.
    if (Row.sForms[i] == 'a') {
      // With 8 address digits, 0x100000010 as first argument is reported as argument 1 beyond the
      // 32-bit address space, at 4 bits per digit. The first arg() call fills two places at once,
      // so a '%' inside one text cannot be taken for a place of the other.
      LOG_Error(QStringLiteral("%1: address %2 (argument %3) is beyond the %4-bit address space "
                               "of the core")
                    .arg(ACTION_GetCommandName(Row.Id), _Hex(_Unsigned(aType[i], paArg[i]), 0))
                    .arg(i + 1)
                    .arg(4 * _AddrDigits()));
    }
    return false;
  }
  *pNum = n;
  return true;
}

} // namespace

//
// The table
//

const YAPI_ROW* YAPI_GetRows(I32* pCount) {
  *pCount = _NumRows;
  // The rows are constants with static storage: the pointer stays valid for the whole run of the
  // program and must not be freed.
  return _aRows;
}

// A plain search from the front. The pointer returned lies inside _aRows, and callers subtract the
// start of the array to get the row's index. An id without a row gives nullptr.
const YAPI_ROW* YAPI_FindRow(I32 Id) {
  for (const YAPI_ROW& Row : _aRows) {
    if (Row.Id == Id) return &Row;
  }
  return nullptr;
}

ACTION_SCRIPT_FUNC* YAPI_GetEntryPoint(int Id) {
  // The two direct commands must be tested first: they have a row too, so the search below would
  // find them and return the table's function instead.
  if (Id == ID_REGISTER_ADDR) return (ACTION_SCRIPT_FUNC*)&YAPI::RegisterAddr;
  if (Id == ID_PROFILE_RESET) return (ACTION_SCRIPT_FUNC*)&YAPI::ProfileReset;
  const YAPI_ROW* pRow = YAPI_FindRow(Id);
  // The distance from the start of the table is the index of the function. File.Open is the third
  // row, so its index is 2 and, with its one form letter, its function is _Gen1<2>.
  return pRow != nullptr ? _Entries()[(size_t)(pRow - _aRows)] : nullptr;
}

// Reads the parameter types out of the prototype's text at run time. For "(const char* s, unsigned
// int n)" it stores YAPI_PT_STR and YAPI_PT_U32 and returns 2. paType needs room for YAPI_MAX_ARGS
// entries; when the result is -1 it may be partly filled.
I32 YAPI_GetParamTypes(const YAPI_ROW& Row, U8* paType) {
  const QString Proto = QLatin1String(Row.sPrototype);
  const int Open = Proto.indexOf(QLatin1Char('('));
  const int Close = Proto.lastIndexOf(QLatin1Char(')'));
  if (Open < 0 || Close < Open) return -1;
  const QString List = Proto.mid(Open + 1, Close - Open - 1).trimmed();
  // The list was trimmed, so "( void )" counts as empty here. The result 0 means no parameters, as
  // opposed to -1 for a prototype that cannot be read.
  if (List.isEmpty() || List == QLatin1String("void")) return 0;
  const QStringList Params = List.split(QLatin1Char(','));
  // Tested before anything is stored, so paType cannot be overrun.
  if (Params.size() > YAPI_MAX_ARGS) return -1;
  // Checked in this order: "__int8" contains no "int " but "int" alone is the last resort.
  static const struct {
    const char* sWord;
    U8 Type;
  } aWords[] = {{"unsigned char", YAPI_PT_U8}, {"unsigned int", YAPI_PT_U32},
                {"__int64", YAPI_PT_I64},      {"__int32", YAPI_PT_I32},
                {"__int16", YAPI_PT_I16},      {"__int8", YAPI_PT_I8},
                {"int", YAPI_PT_I32}};
  for (int i = 0; i < Params.size(); i++) {
    const QString& p = Params[i];
    // Strings are sorted out first because the word search looks at the parameter's name as well:
    // "const char* sPoint" contains "int" and would become an I32. The '*' is required too, so
    // that an "unsigned char" passed by value is still a number.
    if (p.contains(QLatin1String("char")) && p.contains(QLatin1Char('*'))) {
      paType[i] = YAPI_PT_STR;
      continue;
    }
    // Marks the type as not found yet, so no YAPI_PT_ constant may have the value 0xFF. If the
    // mark is still there after the search, the whole prototype is refused.
    paType[i] = 0xFF;
    for (const auto& w : aWords) {
      // The first word found wins. "unsigned int n" and "__int64 n" both contain "int" as well, so
      // a search that began with "int" would make 32-bit signed values of them.
      if (p.contains(QLatin1String(w.sWord))) {
        paType[i] = w.Type;
        break;
      }
    }
    if (paType[i] == 0xFF) return -1;
  }
  return (I32)Params.size();
}

// Makes the text the action receives for one argument. It returns false for an unknown form letter
// and for an address that form 'a' refuses, and leaves pText alone in both cases.
bool YAPI_MakeArgText(char Form, U8 Type, I64 Value, QVariant* pText) {
  // Both readings of the value are prepared, and each form takes the one it needs. An I8 of -1
  // becomes "-1" with form 'd', while 'u' makes "255" of it.
  const I64 s = _Signed(Type, Value);
  const U64 u = _Unsigned(Type, Value);
  switch (Form) {
  // Uses the raw Value, because it is the text's address in the script heap and not a number to be
  // cut to a width.
  case 't':
    *pText = _ScriptText(Value);
    return true;
  case 'd':
    *pText = QString::number(s);
    return true;
  case 'u':
    *pText = QString::number(u);
    return true;
  case 'h':
    *pText = _Hex(u, 0);
    return true;
  // Asks for 8 digits, where 'h' asks for as many as the value needs.
  case '8':
    *pText = _Hex(u, 8);
    return true;
  case 'a':
    return _AddrText(u, true, pText);
  // Cuts instead of refusing: on a core with 8 address digits a value with all 64 bits set becomes
  // 0xFFFFFFFF and the command goes on. Break.SetOnData uses 'a' for its first argument and this
  // form for its second.
  case 'm':
    return _AddrText(u, false, pText);
  // Any value other than 0 becomes "1", so a script may pass 2 or -1 for on.
  case 'b':
    *pText = QLatin1String(s != 0 ? "1" : "0");
    return true;
  // This and the other forms that use _NameOf accept a value without a name: the text is then
  // empty, the result is still true, and the command runs with it.
  case 'R':
    *pText = _NameOf(_aResetModes, s);
    return true;
  case 'C':
    *pText = _NameOf(_aConnectModes, s);
    return true;
  case 'T':
    *pText = _NameOf(_aAccessTypes, s);
    return true;
  case 'S':
    *pText = _NameOf(_aAccessSizes, s);
    return true;
  case 'O':
    *pText = _NameOf(_aTraceOps, s);
    return true;
  case 'P':
    *pText = QLatin1String(CONST_GetBPTypeName((I32)s));
    return true;
  // Differs from 'P' in that it looks at the lowest byte alone, so 0x102 gives the name of type 2.
  case 'p':
    *pText = QLatin1String(CONST_GetBPTypeName((I32)(u & 0xFF)));
    return true;
  // The lowest byte again, but as a decimal number and not as a name: 0x102 gives "2".
  case 'y':
    *pText = QString::number(u & 0xFF);
    return true;
  case 'c':
    *pText = QLatin1String(STYLEIDS_GetColorName((U32)u));
    return true;
  case 'f':
    *pText = QLatin1String(STYLEIDS_GetFontName((U32)u));
    return true;
  // The '-' of the rows with an own implementation also ends here.
  default:
    return false;
  }
}

I64 YAPI_ToWidth(U8 Width, I64 Result) {
  switch (Width) {
  case YAPI_W_INT:
    // Zeros fill the upper half, so -1 becomes 4294967295. A reader of the low 32 bits still sees
    // -1, but a test of all 64 bits for less than 0 no longer finds the error.
    return (I64)(U32)Result;
  case YAPI_W_I64_INT:
    // Errors keep all 64 bits and stay negative, while other results are cut to 32 bits: -1 stays
    // -1 and 0x100000005 becomes 5.
    return Result < 0 ? Result : (I64)(U32)Result;
  case YAPI_W_SINT:
    // Extends the sign, so 0xFFFFFFFF in the low half gives -1 as a 64-bit value.
    return (I32)Result;
  default:
    return Result;
  }
}

void YAPI_WaitForJob(I32 JobType, bool ProcessGuiEvents) {
  // Job type 0 stands for an empty column. The flag decides whether GUI events are handled during
  // the wait; Exec.Connect is a row that asks for it.
  if (JobType != 0 && _HasDevice()) _ScheduleJobAndWait(JobType, ProcessGuiEvents);
}

// Runs a table-driven command in a fixed order: memory guard, argument texts, action, waits,
// result width. The action does not start unless all argument texts could be made.
I64 YAPI_Run(const YAPI_ROW& Row, const I64* paArg) {
  // The guard comes first, so a refused memory command such as Target.FillMemory converts nothing
  // and writes no message about its address. It fails with -1 at the row's width.
  if ((Row.Flags & YAPI_F_MEM_GUARD) && !YAPI_CanAccessTargetMemory())
    return YAPI_ToWidth(Row.Width, -1);
  // Slots that are not filled remain invalid QVariants. All of aText[0] to aText[7] are handed
  // over below whatever n is, so YAPI_MAX_ARGS must be at least 8.
  QVariant aText[YAPI_MAX_ARGS];
  I32 n = 0;
  if (!_MakeArgTexts(Row, paArg, aText, &n)) return YAPI_ToWidth(Row.Width, -1);
  // Adds one more argument behind those of the script: Target.SetReg passes the name, the value
  // and "false". It takes the place of ResetArgs in YAPI::TargetSetReg and needs a free slot in
  // aText.
  if (Row.Flags & YAPI_F_RESET_FLAG) aText[n++] = QStringLiteral("false");
  I64 Result;
  // Here the arguments are set in the action beforehand and the run itself is given none.
  // Edit.RefreshRate and Edit.MemZone work this way.
  if (Row.Flags & YAPI_F_STORE_FIRST) {
    ACTION_SetArgVariants(Row.Id, aText[0], aText[1], aText[2], aText[3], aText[4], aText[5],
                          aText[6], aText[7]);
    Result = ACTION_ExecuteFromScript(Row.Id);
  } else {
    Result = ACTION_ExecuteFromScript(Row.Id, aText[0], aText[1], aText[2], aText[3], aText[4],
                                      aText[5], aText[6], aText[7]);
  }
  // The width is applied last on purpose. Cut to 32 bits first, a -1 would reach _WaitAfter as
  // 4294967295 and be treated as success, with waits for jobs of an action that had failed.
  return YAPI_ToWidth(Row.Width, _WaitAfter(Row, paArg, Result));
}

// Takes the address of a text in the script heap, as a generated entry point does, and not a C++
// string. Going through _Entry keeps the string check.
I64 YAPI::RegisterAddr(I64 sRegName) {
  const I64 aArg[] = {sRegName};
  // The search cannot come back empty, because Register.Addr is a row of the table, so the
  // subtraction needs no test for null.
  return _Entry((size_t)(YAPI_FindRow(ID_REGISTER_ADDR) - _aRows), aArg);
}

// The register commands run directly: the interpreter's string check of the table-driven run
// only accepts texts of a running project script.
I64 YAPI::TargetGetReg(const QString& RegName, bool ResetArgs) {
  // The register's value is the result stored in the action, which is fetched after the run; the
  // return value of the run itself is not used. ResetArgs goes along as the text "true" or
  // "false".
  ACTION_ExecuteFromScript(ID_TARGET_GET_REG, RegName, QLatin1String(ResetArgs ? "true" : "false"));
  return ACTION_GetResultValue(ID_TARGET_GET_REG);
}

I64 YAPI::TargetSetReg(const QString& RegName, U64 Value, bool ResetArgs) {
  // The value is written in hexadecimal from all 64 bits, so 255 becomes "0xff".
  const I64 Result =
      ACTION_ExecuteFromScript(ID_TARGET_SET_REG, RegName, QStringLiteral("0x%1").arg(Value, 0, 16),
                               QLatin1String(ResetArgs ? "true" : "false"));
  // Waits for the same three jobs in the same order as the Target.SetReg row, which this method
  // bypasses. A change to the job columns of that row has to be repeated here. After a failed run
  // no job is waited for.
  if (Result >= 0) {
    for (I32 Job : {(I32)JT_WRITE_REGS, (I32)JT_WRITE_MEM, (I32)JT_WRITE_SYS_REG})
      YAPI_WaitForJob(Job, false);
  }
  // Returned without YAPI_ToWidth, so an error is still negative for C++ callers, while a script
  // gets the same command's result cut to 32 bits.
  return Result;
}

I64 YAPI::ProfileReset() {
  // The command has no parameters, so nothing reads the null array. As with Register.Addr, its row
  // is in the table and the search finds it.
  return _Entry((size_t)(YAPI_FindRow(ID_PROFILE_RESET) - _aRows), nullptr);
}
