// The script commands: their table, the entry points and the table-driven implementation.
#include "script/yapi.h"
#include "script/yapi_priv.h"

#include <QCoreApplication>

#include <array>
#include <cstring>
#include <utility>

#include "core/const.h"
#include "core/coreif.h"
#include "core/strconv.h"
#include "core/styleids.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/devjob.h"
#include "script/cmdwait.h"
#include "script/projscript.h"
#include "script/script.h"

namespace {

// Short names of the table's columns.
enum : U32 {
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
enum : U8 { I64W = YAPI_W_I64, INTW = YAPI_W_INT, MIXW = YAPI_W_I64_INT, SINTW = YAPI_W_SINT };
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

// The commands, in action id blocks. Columns: entry point name, action id, prototype after
// "__api__ int ", argument text forms (yapi_priv.h), jobs waited for after success, flags,
// result width, own implementation.
// clang-format off
#define YAPI_COMMAND_LIST(X) \
  /* File */ \
  X(FileNewProject,          0, "File.NewProject (void);",                         "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(FileNewProjectWizard,    1, "File.NewProjectWizard (void);",                   "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(FileOpen,                2, "File.Open (const char* sFilePath);",              "t",  END_DL, NONE, NONE, 0, INTW, nullptr) \
  X(FileOpenProjectInEditor, 3, "File.OpenProjectInEditor ();",                    "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(FileOpenRecent,          4, "File.OpenRecent (int Index);",                    "d",  END_DL, NONE, NONE, 0, INTW, nullptr) \
  X(FileLoad,                5, "File.Load (const char* sFilePath, __int64 Addr);", "ta", END_DL, NONE, NONE, 0, INTW, nullptr) \
  X(FileClose,               6, "File.Close (const char* sFilePath);",             "t",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(FileCloseAll,            7, "File.CloseAll (void);",                           "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(FileCloseAllButThis,     8, "File.CloseAllButThis (void);",                    "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(FileCloseAllUnedited,    9, "File.CloseAllUnedited (void);",                   "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(FileReload,             12, "File.Reload (const char* sFilePath);",            "t",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(FileSave,               13, "File.Save (const char* sFilePath);",              "t",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(FileSaveAs,             14, "File.SaveAs (const char* sFilePath, const char* sFilePathNew);", "tt", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(FileSaveCopyAs,         15, "File.SaveCopyAs (const char* sFilePath, const char* sFilePathOut);", "tt", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(FileSaveProjectAs,      16, "File.SaveProjectAs (const char* sFilePath);",     "t",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(FileSaveAll,            17, "File.SaveAll (void);",                            "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(FileExit,               18, "File.Exit (void);",                               "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  /* Edit */ \
  X(EditPreference,         21, "Edit.Preference (int SysVarID, __int64 Value);",  "--", NONE, NONE, NONE, 0, INTW, YAPI_EditPreferenceGen) \
  X(EditSysVar,             22, "Edit.SysVar (int VarID, __int64 Value);",         "--", SCP, NONE, NONE, GUI | UNTYPED, INTW, YAPI_EditSysVarGen) \
  X(EditColor,              23, "Edit.Color (int ColorID, const char* sColor);",   "ct", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(EditFont,               24, "Edit.Font (int FontID, const char* sFont);",      "ft", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(EditDisplayFormat,      25, "Edit.DisplayFormat (const char* sSymbol, int Format);", "td", NONE, NONE, NONE, 0, I64W, nullptr) \
  X(EditRefreshRate,        26, "Edit.RefreshRate (const char* sSymbol, int FreqHz);", "td", NONE, NONE, NONE, STORE, I64W, nullptr) \
  X(EditMemZone,            27, "Edit.MemZone (const char* sSymbol, const char* sZone);", "tt", NONE, NONE, NONE, STORE, I64W, nullptr) \
  /* Find */ \
  X(FindText,               28, "Find.Text(const char* sFindWhat);",               "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(FindTextInFiles,        29, "Find.TextInFiles (const char* sFindWhat);",       "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(FindTextInTrace,        30, "Find.TextInTrace (const char* sFindWhat);",       "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(FindSrcFile,            31, "Find.SourceFile(const char* sFilePath);",         "t",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(FindFunc,               32, "Find.Function(const char* sFunction);",           "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(FindGlobalData,         33, "Find.GlobalData(const char* sSymbol);",           "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  /* Tools */ \
  X(ToolsYelkinSettings,    34, "Tools.YelkinSettings (void);",                    "",   CONFIGURE, NONE, NONE, 0, MIXW, nullptr) \
  X(ToolsTraceSettings,     35, "Tools.TraceSettings (void);",                     "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ToolsSemihostingSettings, 36, "Tools.SemihostingSettings (void);",             "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ToolsPreferences,       37, "Tools.Preferences (void);",                       "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ToolsSysVars,           38, "Tools.SysVars (void);",                           "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  /* Debug */ \
  X(DebugStart,             39, "Debug.Start (void);",                             "",   NONE, NONE, NONE, STARTUP, I64W, nullptr) \
  X(DebugStop,              40, "Debug.Stop (void);",                              "",   DISCONNECT, NONE, NONE, 0, MIXW, nullptr) \
  X(DebugConnect,           41, "Debug.Connect (void);",                           "",   NONE, NONE, NONE, STARTUP, I64W, nullptr) \
  X(DebugDisconnect,        42, "Debug.Disconnect (void);",                        "",   DISCONNECT, NONE, NONE, 0, MIXW, nullptr) \
  X(DebugDownload,          43, "Debug.Download (void);",                          "",   END_DL, NONE, NONE, 0, MIXW, nullptr) \
  X(DebugContinue,          44, "Debug.Continue (void);",                          "",   CONTINUE, NONE, NONE, 0, MIXW, nullptr) \
  X(DebugHalt,              45, "Debug.Halt (void);",                              "",   HALTJ, NONE, NONE, HALT, MIXW, nullptr) \
  X(DebugReset,             46, "Debug.Reset (void);",                             "",   NONE, NONE, NONE, RESETW, INTW, nullptr) \
  X(DebugStepInto,          47, "Debug.StepInto (void);",                          "",   STEP_INTO, STEP_INST, NONE, 0, MIXW, nullptr) \
  X(DebugStepOver,          48, "Debug.StepOver (void);",                          "",   STEP_OVER, STEP_INST, NONE, 0, MIXW, nullptr) \
  X(DebugStepOut,           49, "Debug.StepOut (void);",                           "",   STEP_OUT, STEP_INST, NONE, 0, MIXW, nullptr) \
  X(DebugSetNextPC,         50, "Debug.SetNextPC (__int64 Addr);",                 "a",  WRITE_REGS, NONE, NONE, 0, INTW, nullptr) \
  X(DebugSetNextStmnt,      51, "Debug.SetNextStatement (const char* sAny);",      "t",  WRITE_REGS, NONE, NONE, 0, MIXW, nullptr) \
  X(DebugRunTo,             52, "Debug.RunTo (const char* sAny);",                 "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(DebugSetResetMode,      53, "Debug.SetResetMode (int Mode);",                  "R",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(DebugSetConnectMode,    54, "Debug.SetConnectMode (int Mode);",                "C",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(DebugReadIntoInstCache, 55, "Debug.ReadIntoInstCache (__int64 Addr, unsigned int Size);", "ah", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(DebugIsHalted,          56, "Debug.IsHalted (void);",                          "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(DebugLoadSnapshot,      57, "Debug.LoadSnapshot (const char* sFile);",         "t",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(DebugSaveSnapshot,      58, "Debug.SaveSnapshot (const char* sFile, unsigned int Flags);", "tu", NONE, NONE, NONE, 0, INTW, nullptr) \
  /* Snapshot */ \
  X(SnapshotSaveReg,        65, "Snapshot.SaveReg (const char* sReg);",            "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(SnapshotSaveU32,        66, "Snapshot.SaveU32 (__int64 Addr, unsigned int Value);", "hh", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(SnapshotLoadReg,        67, "Snapshot.LoadReg (const char* sReg);",            "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(SnapshotLoadU32,        68, "Snapshot.LoadU32 (__int64 Addr);",                "h",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(SnapshotReadReg,        69, "Snapshot.ReadReg (const char* sReg);",            "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(SnapshotReadU32,        70, "Snapshot.ReadU32 (__int64 Addr);",                "h",  NONE, NONE, NONE, 0, INTW, nullptr) \
  /* Help, Util, Script, OS, Timeline */ \
  X(HelpAbout,              71, "Help.About (void);",                              "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(HelpUserGuide,          72, "Help.UserGuide (void);",                          "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(HelpReleaseNotes,       73, "Help.ReleaseNotes (void);",                       "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(HelpCommands,           74, "Help.Commands (void);",                           "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(UtilSleep,              75, "Util.Sleep (int ms);",                            "d",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(UtilLog,                76, "Util.Log (const char* sText);",                   "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(UtilLogHex,             77, "Util.LogHex (const char* sText, __int64 Value);", "th", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(UtilError,              78, "Util.Error (const char* sErrorMsg, unsigned int StopDebug);", "tu", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ScriptExec,             79, "Script.Exec (const char* sFunc);",                "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ScriptDefineConst,      80, "Script.DefineConst (const char* sName, const char* sExpr);", "tt", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(OSAddContextSwitchSymbol, 81, "OS.AddContextSwitchSymbol (const char* sSymbol);", "t", NONE, NONE, NONE, 0, I64W, nullptr) \
  X(TimelineReset,          82, "Timeline.Reset (void);",                          "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  /* Window, Toolbar */ \
  X(WindowShow,            106, "Window.Show (const char* sWindow);",              "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(WindowClose,           107, "Window.Close (const char* sWindow);",             "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(WindowCloseAll,        108, "Window.CloseAll ();",                             "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(WindowSetDisplayFormat, 111, "Window.SetDisplayFormat (const char* sWindow, int Base);", "td", NONE, NONE, NONE, 0, I64W, nullptr) \
  X(WindowAdd,             112, "Window.Add (const char* sWindow, const char* sSymbol);", "tt", NONE, NONE, NONE, 0, I64W, nullptr) \
  X(WindowInsert,          113, "Window.Insert (const char* sWindow, const char* sSymbol, int Row);", "ttd", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(WindowRemove,          114, "Window.Remove (const char* sWindow, const char* sSymbol);", "tt", NONE, NONE, NONE, 0, I64W, nullptr) \
  X(WindowClear,           115, "Window.Clear (const char* sWindow);",             "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(WindowExpandAll,       116, "Window.ExpandAll (const char* sWindow);",         "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(WindowCollapseAll,     117, "Window.CollapseAll (const char* sWindow);",       "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(WindowShowFullScreen,  118, "Window.ShowFullScreen (int On);",                 "d",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(WindowWaitForUpdateComplete, 123, "Window.WaitForUpdateComplete(unsigned int MaxTimeMS);", "u", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(WindowExport,          124, "Window.Export(const char* sWindow, const char* sFilePath);", "tt", NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ToolbarShow,           125, "Toolbar.Show (const char* sToolbar);",            "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ToolbarClose,          126, "Toolbar.Close (const char* sToolbar);",           "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  /* Project */ \
  X(ProjectSetDevice,      131, "Project.SetDevice (const char* sDevice);",        "t",  SCP, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectSetFlashLoader, 132, "Project.SetFlashLoader (const char* Config);",    "t",  SCP, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectSetYelkinScript, 133, "Project.SetYelkinScript (const char* sFile);",   "t",  SCP, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectSetYelkinLogFile, 134, "Project.SetYelkinLogFile (const char* sFile);", "t",  SCP, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectAddSvdFile,     135, "Project.AddSvdFile (const char* sFile);",         "t",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectSetHostIF,      136, "Project.SetHostIF (const char* sHostIF, const char* sIdent);", "tt", SCP, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectSetTargetIF,    137, "Project.SetTargetIF (const char* sTargetIF);",    "t",  SCP, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectSetTIFSpeed,    138, "Project.SetTIFSpeed (const char* sTIFSpeed);",    "t",  SCP, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectSetJTAGConfig,  139, "Project.SetJTAGConfig (int DRPre, int IRLen);",   "dd", SCP, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectConfigSWO,      140, "Project.ConfigSWO (const char* sSWOFreq, const char* sCpuFreq);", "tt", START_SWO, NONE, NONE, IFSWO, INTW, nullptr) \
  X(ProjectSetSWO,         141, "Project.SetSWO (int OnOff, const char* sSWOFreq, const char* sCpuFreq);", "dtt", START_SWO, NONE, NONE, IFSW, INTW, nullptr) \
  X(ProjectSetSemihosting, 142, "Project.SetSemihosting (int OnOff);",             "d",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ProjectConfigSemihosting, 143, "Project.ConfigSemihosting (const char* sConfig);", "t", NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ProjectSetQBX,         144, "Project.SetQBX (int OnOff);",                     "d",  START_QBX, STOP_QBX, NONE, BYSW, INTW, nullptr) \
  X(ProjectAddQBXSearchRange, 145, "Project.AddQBXSearchRange (__int64 Addr, unsigned int Size);", "ah", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectAddRootPath,    146, "Project.AddRootPath (const char* sRootPath);",    "t",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectAddSearchPath,  147, "Project.AddSearchPath (const char* sSearchPath);", "t", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectAddFileAlias,   148, "Project.AddFileAlias (const char* sOldPath, const char* sNewPath);", "tt", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectAddPathSubstitute, 149, "Project.AddPathSubstitute (const char* sPath, const char* sSubstitute);", "tt", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectSetOSPlugin,    150, "Project.SetOSPlugin (const char* sFilePath);",    "t",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectSetCorePlugin,  151, "Project.SetCorePlugin (const char* sFilePath);",  "t",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectSetDasmPlugin,  152, "Project.SetDisassemblyPlugin (const char* sFilePath);", "t", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectSetSmartViewPlugin, 153, "Project.SetSmartViewPlugin (const char* sFilePath);", "t", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectSetBPType,      154, "Project.SetBPType (int Type);",                   "d",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ProjectRelocateSymbols, 155, "Project.RelocateSymbols (const char* sSymbols, int Offset);", "td", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectSetTraceSource, 156, "Project.SetTraceSource (const char* sSource);",   "t",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectSetTracePortWidth, 157, "Project.SetTracePortWidth (int Width);",       "d",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ProjectSetTraceTiming, 158, "Project.SetTraceTiming (int D0, int D1, int D2, int D3);", "dddd", NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ProjectSetTraceFile,   159, "Project.SetTraceFile (const char* sFile, __int64 MaxSize, int KeepStart);", "tub", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectSetConsoleLogFile, 160, "Project.SetConsoleLogFile (const char* sFilePath);", "t", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectSetTerminalLogFile, 161, "Project.SetTerminalLogFile (const char* sFilePath);", "t", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectDisableSessionSave, 162, "Project.DisableSessionSave (unsigned int Flags);", "h", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ProjectSetMemZoneRunning, 163, "Project.SetMemZoneRunning(const char* sZone);", "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ProjectConfigDisassembly, 164, "Project.ConfigDisassembly(unsigned int Flags);", "h", NONE, NONE, NONE, 0, INTW, nullptr) \
  /* Show */ \
  X(ShowData,              165, "Show.Data (const char* sAny);",                   "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ShowMemoryMap,         166, "Show.MemoryMap (const char* sAny);",              "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ShowSource,            167, "Show.Source (const char* sAny);",                 "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ShowDefinition,        168, "Show.Definition (const char* sSymbol);",          "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ShowDeclaration,       169, "Show.Declaration (const char* sSymbol);",         "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ShowDisassembly,       170, "Show.Disassembly (const char* sAny);",            "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ShowCallGraph,         171, "Show.CallGraph (const char* sFuncName);",         "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ShowInstTrace,         172, "Show.InstTrace (int StackPos);",                  "d",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ShowMemory,            173, "Show.Memory (__int64 Addr);",                     "a",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ShowLine,              174, "Show.Line (int Line);",                           "d",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ShowPC,                175, "Show.PC (void);",                                 "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ShowPCLine,            176, "Show.PCLine (void);",                             "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ShowNextResult,        177, "Show.NextResult (void);",                         "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ShowPrevResult,        178, "Show.PrevResult (void);",                         "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ShowValueSource,       179, "Show.ValueSource (const char* sExpression);",     "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ShowValueDisassembly,  180, "Show.ValueDisassembly (const char* sExpression);", "t", NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ShowValueData,         181, "Show.ValueData (const char* sExpression);",       "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  /* Trace */ \
  X(TraceSetPoint,         182, "Trace.SetPoint (int Op, const char* sLocation);", "Ot", SET_TPS, NONE, NONE, ALWAYS, INTW, nullptr) \
  X(TraceClearPoint,       183, "Trace.ClearPoint (const char* sLocation);",       "t",  CLEAR_TPS, NONE, NONE, ALWAYS, INTW, nullptr) \
  X(TraceEnablePoint,      184, "Trace.EnablePoint (const char* sLocation);",      "t",  SET_TPS, NONE, NONE, ALWAYS, INTW, nullptr) \
  X(TraceDisablePoint,     185, "Trace.DisablePoint (const char* sLocation);",     "t",  SET_TPS, NONE, NONE, ALWAYS, INTW, nullptr) \
  X(TraceClearAllPoints,   186, "Trace.ClearAllPoints ();",                        "",   CLEAR_ALL_TPS, NONE, NONE, ALWAYS, INTW, nullptr) \
  X(TraceReset,            187, "Trace.Reset ();",                                 "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  /* Break */ \
  X(BreakSetOnSrc,         188, "Break.SetOnSrc (const char* sAny);",              "t",  NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakSetOnSrcEx,       189, "Break.SetOnSrcEx (const char* sAny, int Type);",  "tP", NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakClearOnSrc,       190, "Break.ClearOnSrc (const char* sAny);",            "t",  NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakEnableOnSrc,      191, "Break.EnableOnSrc (const char* sAny);",           "t",  NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakDisableOnSrc,     192, "Break.DisableOnSrc (const char* sAny);",          "t",  NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakEnableAll,        193, "Break.EnableAll (void);",                         "",   NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakDisableAll,       194, "Break.DisableAll (void);",                        "",   NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakSetOnData,        195, "Break.SetOnData (__int64 Addr, __int64 AddrMask, unsigned char AccessType, unsigned char AccessSize, unsigned int MatchValue, unsigned int ValueMask);", "amTSh8", NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakClearOnData,      196, "Break.ClearOnData (__int64 Addr, __int64 AddrMask, unsigned char AccessType, unsigned char AccessSize, unsigned int MatchValue, unsigned int ValueMask);", "amTSh8", NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakEnableOnData,     197, "Break.EnableOnData (__int64 Addr, __int64 AddrMask, unsigned char AccessType, unsigned char AccessSize, unsigned int MatchValue, unsigned int ValueMask);", "amTSh8", NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakDisableOnData,    198, "Break.DisableOnData (__int64 Addr, __int64 AddrMask, unsigned char AccessType, unsigned char AccessSize, unsigned int MatchValue, unsigned int ValueMask);", "amTSh8", NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakSetOnSymbol,      199, "Break.SetOnSymbol (unsigned char* sSymbolName, unsigned char AccessType, unsigned char AccessSize, unsigned int MatchValue, unsigned int ValueMask);", "tTShm", NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakClearOnSymbol,    200, "Break.ClearOnSymbol (unsigned char* sSymbolName, unsigned char AccessType, unsigned char AccessSize, unsigned int MatchValue, unsigned int ValueMask);", "tTShm", NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakEnableOnSymbol,   201, "Break.EnableOnSymbol (unsigned char* sSymbolName, unsigned char AccessType, unsigned char AccessSize, unsigned int MatchValue, unsigned int ValueMask);", "tTShm", NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakDisableOnSymbol,  202, "Break.DisableOnSymbol (unsigned char* sSymbolName, unsigned char AccessType, unsigned char AccessSize, unsigned int MatchValue, unsigned int ValueMask);", "tTShm", NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakSet,              203, "Break.Set (__int64 Addr);",                       "a",  NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakSetEx,            204, "Break.SetEx (__int64 Addr, int Type);",           "ap", NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakClear,            205, "Break.Clear (__int64 Addr);",                     "a",  NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakEnable,           206, "Break.Enable (__int64 Addr);",                    "a",  NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakDisable,          207, "Break.Disable (__int64 Addr);",                   "a",  NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakClearAll,         208, "Break.ClearAll (void);",                          "",   NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakClearAllOnData,   209, "Break.ClearAllOnData (void);",                    "",   NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakEdit,             210, "Break.Edit (unsigned char* sLocation, const char* sCondition, int DoTriggerOnChange, int SkipCount, const char* sTask, const char* sMsg, const char* sMsgBox);", "ttddttt", NONE, NONE, NONE, 0, I64W, nullptr) \
  X(BreakEditOnData,       211, "Break.EditOnData (__int64 Addr, __int64 AddrMask,  unsigned char AccessType, unsigned char AccessSize, unsigned int MatchValue, unsigned int ValueMask);", "amTSh8", NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakEditOnSymbol,     212, "Break.EditOnSymbol (unsigned char* sSymbolName,  unsigned char AccessType, unsigned char AccessSize, unsigned int MatchValue, unsigned int ValueMask);", "tTSh8", NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakSetVectorCatch,   213, "Break.SetVectorCatch (unsigned int IndexMask);",  "u",  NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakSetType,          214, "Break.SetType (const char* sLocation, int Type);", "ty", NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakSetCommand,       215, "Break.SetCommand (const char* sLocation, const char* sFunc);", "tt", NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  X(BreakSetCommandOnAddr, 216, "Break.SetCmdOnAddr (__int64 Addr, const char* sFunc);", "at", NONE, NONE, NONE, BPWIN, INTW, nullptr) \
  /* Target, Register, Exec */ \
  X(TargetSetReg,          217, "Target.SetReg (const char* sRegName, unsigned int Value);", "th", WRITE_REGS, WRITE_MEM, WRITE_SYS_REG, RESETF, INTW, nullptr) \
  X(TargetGetReg,          218, "Target.GetReg (const char* sRegName);",           "t",  NONE, NONE, NONE, RESETF, I64W, nullptr) \
  X(TargetWriteU64,        219, "Target.WriteU64 (__int64 Addr, __int64 Value);",  "--", NONE, NONE, NONE, 0, INTW, YAPI_TargetWriteGen) \
  X(TargetWriteU32,        220, "Target.WriteU32 (__int64 Addr, __int32 Value);",  "--", NONE, NONE, NONE, 0, INTW, YAPI_TargetWriteGen) \
  X(TargetWriteU16,        221, "Target.WriteU16 (__int64 Addr, __int16 Value);",  "--", NONE, NONE, NONE, 0, INTW, YAPI_TargetWriteGen) \
  X(TargetWriteU8,         222, "Target.WriteU8 (__int64 Addr,  __int8 Value);",   "--", NONE, NONE, NONE, 0, INTW, YAPI_TargetWriteGen) \
  X(TargetReadU64,         223, "Target.ReadU64 (__int64 Addr);",                  "-",  NONE, NONE, NONE, 0, I64W, YAPI_TargetReadGen) \
  X(TargetReadU32,         224, "Target.ReadU32 (__int64 Addr);",                  "-",  NONE, NONE, NONE, 0, I64W, YAPI_TargetReadGen) \
  X(TargetReadU16,         225, "Target.ReadU16 (__int64 Addr);",                  "-",  NONE, NONE, NONE, 0, I64W, YAPI_TargetReadGen) \
  X(TargetReadU8,          226, "Target.ReadU8 (__int64 Addr);",                   "-",  NONE, NONE, NONE, 0, I64W, YAPI_TargetReadGen) \
  X(TargetReadMemory,      227, "Target.ReadMemory (__int64 Addr, unsigned int Size);", "--", NONE, NONE, NONE, 0, INTW, YAPI_TargetReadMemoryGen) \
  X(TargetFillMemory,      228, "Target.FillMemory (__int64 Addr, unsigned int Size, unsigned char Value);", "ahh", WRITE_MEM, END_DL, NONE, GUARD, INTW, nullptr) \
  X(TargetFillMemoryEx,    229, "Target.FillMemoryEx (__int64 Addr, unsigned int Size, unsigned char Width, __int64 Value);", "ahhh", WRITE_MEM, END_DL, NONE, GUARD, INTW, nullptr) \
  X(TargetSaveMemory,      230, "Target.SaveMemory (const char* sFilePath, __int64 Addr, unsigned int Size);", "tah", READ_MEM, NONE, NONE, GUARD | SETTLE, INTW, nullptr) \
  X(TargetLoadMemory,      231, "Target.LoadMemory (const char* sFilePath, __int64 Addr);", "ta", WRITE_MEM, END_DL, NONE, GUARD, INTW, nullptr) \
  X(TargetSetAccessWidth,  232, "Target.SetAccessWidth (int Width);",              "u",  SCP, NONE, NONE, 0, INTW, nullptr) \
  X(TargetSetEndianess,    233, "Target.SetEndianess (int BigEndian);",            "d",  SCP, NONE, NONE, 0, INTW, nullptr) \
  X(TargetLoadMemoryMap,   234, "Target.LoadMemoryMap (const char* sFile);",       "t",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(TargetAddMemorySegment, 235, "Target.AddMemorySegment (const char* sName, __int64 Addr, unsigned int Size);", "tah", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(TargetPowerOn,         236, "Target.PowerOn (int Enabled);",                   "d",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(TargetEraseChip,       237, "Target.EraseChip ();",                            "",   ERASE, NONE, NONE, 0, INTW, nullptr) \
  X(RegisterAddr,          238, "Register.Addr (const char* sReg);",               "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ExecConnect,           239, "Exec.Connect (void);",                            "",   CONNECT, NONE, NONE, GUI, INTW, nullptr) \
  X(ExecReset,             240, "Exec.Reset (void);",                              "",   RESET, NONE, NONE, HALT, INTW, nullptr) \
  X(ExecDownload,          241, "Exec.Download (const char* sFilePath);",          "t",  WRITE_MEM, END_DL, NONE, 0, INTW, nullptr) \
  X(ExecCommand,           242, "Exec.Command (const char* sCommand);",            "t",  YCMD, NONE, NONE, 0, INTW, nullptr) \
  X(ExecAddCommandOnOpen,  243, "Exec.AddCommandOnOpen (const char* sCommand, int BeforeNotAfterOpen);", "td", YCMD, NONE, NONE, 0, INTW, nullptr) \
  /* Export */ \
  X(ExportCodeProfile,     244, "Export.CodeProfile (const char* sFilterStr, int Options, const char* sItemsToExport);", "tdt", NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ExportDasm,            245, "Export.Disassembly (const char* sFile, const char* sEntity, unsigned int Options);", "ttu", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ExportTrace,           246, "Export.Trace       (const char* sFilePath, __int64 MaxInstCnt);", "tu", NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ExportPowerGraphs,     247, "Export.PowerGraphs (const char* sFilePath);",     "t",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ExportDataGraphs,      248, "Export.DataGraphs  (const char* sFilePath);",     "t",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ExportCodeProfileCSV,  249, "Profile.ExportCSV  (const char* sFilterStr, int Format, int Opts, const char* sItems);", "tddt", NONE, NONE, NONE, 0, I64W, nullptr) \
  /* Elf */ \
  X(ElfGetBaseAddr,        250, "Elf.GetBaseAddr(void);",                          "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ElfGetFileClass,       251, "Elf.GetFileClass(void);",                         "",   NONE, NONE, NONE, 0, SINTW, nullptr) \
  X(ElfGetEntryPointPC,    252, "Elf.GetEntryPointPC(void);",                      "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ElfGetEntryFuncPC,     253, "Elf.GetEntryFuncPC(void);",                       "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ElfGetExprValue,       254, "Elf.GetExprValue(const char* sExpression);",      "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ElfGetEndianess,       255, "Elf.GetEndianess(void);",                         "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ElfSetConfig,          256, "Elf.SetConfig(int Flags);",                       "u",  NONE, NONE, NONE, 0, INTW, nullptr) \
  X(ElfPrintSectionInfo,   257, "Elf.PrintSectionInfo(int SortCol);",              "u",  NONE, NONE, NONE, 0, INTW, nullptr) \
  /* Profile, Coverage */ \
  X(ProfileExclude,        258, "Profile.Exclude  (const char* sFilterStr);",      "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ProfileInclude,        259, "Profile.Include  (const char* sFilterStr);",      "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(ProfileReset,          260, "Profile.Reset();",                                "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  X(CoverageExclude,       261, "Coverage.Exclude (const char* sFilterStr);",      "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(CoverageInclude,       262, "Coverage.Include (const char* sFilterStr);",      "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(CoverageExcludeNOPs,   263, "Coverage.ExcludeNOPs ();",                        "",   NONE, NONE, NONE, 0, I64W, nullptr) \
  /* Watch */ \
  X(WatchQuick,            270, "Watch.Quick (const char* sExpr);",                "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(WatchAdd,              271, "Watch.Add (const char* sExpr);",                  "t",  NONE, NONE, NONE, 0, I64W, nullptr) \
  X(WatchInsert,           272, "Watch.Insert (const char* sExpr, int Row);",      "td", NONE, NONE, NONE, 0, I64W, nullptr) \
  X(WatchRemove,           273, "Watch.Remove (const char* sExpr);",               "t",  NONE, NONE, NONE, 0, I64W, nullptr)
// clang-format on

#define YAPI_ROW_INIT(Name, Id, Proto, Forms, J1, J2, J3, Flags, Width, Special)                   \
  {#Name, Id, Proto, Forms, {J1, J2, J3}, Flags, Width, Special},
constexpr YAPI_ROW _aRows[] = {YAPI_COMMAND_LIST(YAPI_ROW_INIT)};
#undef YAPI_ROW_INIT
constexpr I32 _NumRows = (I32)(sizeof(_aRows) / sizeof(_aRows[0]));

// Rows registered with the interpreter under the implementation's own name, not an entry
// point's (they check their string argument the same way).
enum : I32 { ID_REGISTER_ADDR = 238, ID_PROFILE_RESET = 260 };

constexpr size_t _Len(const char* s) {
  size_t n = 0;
  while (s[n] != 0)
    n++;
  return n;
}

//
// Entry points: one per row, with as many 64-bit parameters as the prototype declares.
//

I64 _Entry(size_t Index, const I64* paArg);

template <size_t I> I64 _Gen0() {
  return _Entry(I, nullptr);
}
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
template <size_t I> I64 _Gen7(I64 a, I64 b, I64 c, I64 d, I64 e, I64 f, I64 g) {
  const I64 v[] = {a, b, c, d, e, f, g};
  return _Entry(I, v);
}

template <size_t I> ACTION_SCRIPT_FUNC* _EntryOf() {
  constexpr size_t N = _Len(_aRows[I].sForms);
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

template <size_t... Is>
std::array<ACTION_SCRIPT_FUNC*, sizeof...(Is)> _MakeEntries(std::index_sequence<Is...>) {
  return {_EntryOf<Is>()...};
}

const std::array<ACTION_SCRIPT_FUNC*, _NumRows>& _Entries() {
  static const auto aEntries = _MakeEntries(std::make_index_sequence<_NumRows>());
  return aEntries;
}

// The entry point's duty: every string parameter must be a text in the script heap.
bool _CheckStringArgs(const YAPI_ROW& Row, const I64* paArg) {
  U8 aType[YAPI_MAX_ARGS];
  const I32 n = YAPI_GetParamTypes(Row, aType);
  const bool Direct = Row.Id == ID_REGISTER_ADDR || Row.Id == ID_PROFILE_RESET;
  const QByteArray Name = QByteArray("YAPI::") + Row.sName + (Direct ? "" : "Gen");
  for (I32 i = 0; i < n; i++) {
    if (aType[i] == YAPI_PT_STR && !PROJSCRIPT_CheckStringArg(paArg[i], Name.constData()))
      return false;
  }
  return true;
}

I64 _Entry(size_t Index, const I64* paArg) {
  const YAPI_ROW& Row = _aRows[Index];
  if (!_CheckStringArgs(Row, paArg)) return YAPI_ToWidth(YAPI_W_INT, -1);
  return Row.pfSpecial != nullptr ? Row.pfSpecial(Row, paArg) : YAPI_Run(Row, paArg);
}

//
// Argument texts
//

// The value of a raw 64-bit argument at its parameter's width.
I64 _Signed(U8 Type, I64 v) {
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

struct NAMED_VALUE {
  I64 Value;         // the constant's value
  const char* sName; // its name
};
#define YAPI_NAMED(Name, Value, Display) {Value, #Name},
const NAMED_VALUE _aResetModes[] = {CONST_RESET_MODE_LIST(YAPI_NAMED)};
const NAMED_VALUE _aConnectModes[] = {CONST_CONNECT_MODE_LIST(YAPI_NAMED)};
const NAMED_VALUE _aAccessTypes[] = {CONST_ACCESS_TYPE_LIST(YAPI_NAMED)};
const NAMED_VALUE _aAccessSizes[] = {CONST_ACCESS_WIDTH_LIST(YAPI_NAMED)};
const NAMED_VALUE _aTraceOps[] = {CONST_TRACEPOINT_OP_LIST(YAPI_NAMED)};
#undef YAPI_NAMED

template <size_t N> QString _NameOf(const NAMED_VALUE (&aList)[N], I64 Value) {
  for (const NAMED_VALUE& e : aList) {
    if (e.Value == Value) return QLatin1String(e.sName);
  }
  return QString();
}

// Digits of an address text: twice the core's code address size; 0 (as many as needed)
// while no core is known.
U32 _AddrDigits() {
  const U32 Size = Core::Info.CodeAddrSize;
  return Size >= 8 ? 16 : 2 * Size;
}

bool _AddrText(U64 Value, bool Refuse, QVariant* pText) {
  const U32 Digits = _AddrDigits();
  if (Digits > 0 && Digits < 16) {
    const U64 Max = (1ULL << (4 * Digits)) - 1;
    if (Value > Max && Refuse) return false;
    Value &= Max;
  }
  *pText = StrConv::HexToStr(Value, Digits, true, false, false);
  return true;
}

QString _Hex(U64 Value, U32 Digits) {
  return StrConv::HexToStr(Value, Digits, true, false, false);
}

// The script's text at an address; the entry point has checked it.
QString _ScriptText(I64 Addr) {
  const char* s = SCRIPT_GetText(SCRIPT_GetCurrent(), Addr);
  return s != nullptr ? QString::fromUtf8(s) : QString();
}

bool _IsSwoCaptureActive() {
  return SYSVAR_GetInt(VAR_TRACE_SOURCE) == YAPI_TRACE_SOURCE_SWO;
}

// The jobs a row waits for after its action gave Result.
void _WaitForJobs(const YAPI_ROW& Row, const I64* paArg, I64 Result) {
  if (Result < 0 && !(Row.Flags & YAPI_F_WAIT_ALWAYS)) return;
  const bool Switch = paArg != nullptr && (I32)paArg[0] != 0;
  const bool Gui = (Row.Flags & YAPI_F_GUI_EVENTS) != 0;
  if (Row.Flags & YAPI_F_WAIT_BY_SWITCH) {
    YAPI_WaitForJob(Switch ? Row.aJob[0] : Row.aJob[1], Gui);
    return;
  }
  if ((Row.Flags & YAPI_F_WAIT_IF_SWITCH) && !Switch) return;
  if ((Row.Flags & YAPI_F_WAIT_IF_SWO) && !_IsSwoCaptureActive()) return;
  for (U8 Job : Row.aJob) {
    if (Job != 0) YAPI_WaitForJob(Job, Gui);
  }
}

bool _HasDevice() {
  return CDevice::GetIfCreated() != nullptr;
}

// The waits after the action; the result, which the start-up and reset waits replace.
I64 _WaitAfter(const YAPI_ROW& Row, const I64* paArg, I64 Result) {
  if (Row.Flags & YAPI_F_RESET_WAIT) return YAPI_WaitForReset(Result);
  _WaitForJobs(Row, paArg, Result);
  if (Result < 0) return Result;
  if ((Row.Flags & YAPI_F_HALT_WAIT) && _HasDevice()) _WaitForTargetHaltedOrTO();
  if (Row.Flags & YAPI_F_BPWIN_WAIT) _WaitForBpWinUpdateComplete();
  if (Row.Flags & YAPI_F_SETTLE)
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 1);
  if ((Row.Flags & YAPI_F_STARTUP_WAIT) && _HasDevice())
    return _WaitForDebugSessionStartupCompletion();
  return Result;
}

// The argument texts of a row; false when a value is refused.
bool _MakeArgTexts(const YAPI_ROW& Row, const I64* paArg, QVariant* paText, I32* pNum) {
  U8 aType[YAPI_MAX_ARGS];
  const I32 n = YAPI_GetParamTypes(Row, aType);
  if (n < 0 || (size_t)n != _Len(Row.sForms)) return false;
  for (I32 i = 0; i < n; i++) {
    if (!YAPI_MakeArgText(Row.sForms[i], aType[i], paArg[i], &paText[i])) return false;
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
  return _aRows;
}

const YAPI_ROW* YAPI_FindRow(I32 Id) {
  for (const YAPI_ROW& Row : _aRows) {
    if (Row.Id == Id) return &Row;
  }
  return nullptr;
}

ACTION_SCRIPT_FUNC* YAPI_GetEntryPoint(int Id) {
  if (Id == ID_REGISTER_ADDR) return (ACTION_SCRIPT_FUNC*)&YAPI::RegisterAddr;
  if (Id == ID_PROFILE_RESET) return (ACTION_SCRIPT_FUNC*)&YAPI::ProfileReset;
  const YAPI_ROW* pRow = YAPI_FindRow(Id);
  return pRow != nullptr ? _Entries()[(size_t)(pRow - _aRows)] : nullptr;
}

QList<GUI_ACTION> YAPI_GetCommandRows() {
  QList<GUI_ACTION> aRows;
  for (const YAPI_ROW& Row : _aRows) {
    GUI_ACTION Rec{};
    Rec.Id = Row.Id;
    Rec.bClearArgs = 1;
    Rec.bUntypedArgs = (Row.Flags & YAPI_F_UNTYPED) ? 1 : 0;
    Rec.pfScriptFunc = YAPI_GetEntryPoint(Row.Id);
    Rec.sPrototype = QStringLiteral("__api__ int ") + QLatin1String(Row.sPrototype);
    Rec.SysVarId = ACTION_NO_SYSVAR;
    aRows.append(Rec);
  }
  return aRows;
}

I32 YAPI_GetParamTypes(const YAPI_ROW& Row, U8* paType) {
  const QString Proto = QLatin1String(Row.sPrototype);
  const int Open = Proto.indexOf(QLatin1Char('('));
  const int Close = Proto.lastIndexOf(QLatin1Char(')'));
  if (Open < 0 || Close < Open) return -1;
  const QString List = Proto.mid(Open + 1, Close - Open - 1).trimmed();
  if (List.isEmpty() || List == QLatin1String("void")) return 0;
  const QStringList Params = List.split(QLatin1Char(','));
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
    if (p.contains(QLatin1String("char")) && p.contains(QLatin1Char('*'))) {
      paType[i] = YAPI_PT_STR;
      continue;
    }
    paType[i] = 0xFF;
    for (const auto& w : aWords) {
      if (p.contains(QLatin1String(w.sWord))) {
        paType[i] = w.Type;
        break;
      }
    }
    if (paType[i] == 0xFF) return -1;
  }
  return (I32)Params.size();
}

bool YAPI_MakeArgText(char Form, U8 Type, I64 Value, QVariant* pText) {
  const I64 s = _Signed(Type, Value);
  const U64 u = _Unsigned(Type, Value);
  switch (Form) {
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
  case '8':
    *pText = _Hex(u, 8);
    return true;
  case 'a':
    return _AddrText(u, true, pText);
  case 'm':
    return _AddrText(u, false, pText);
  case 'b':
    *pText = QLatin1String(s != 0 ? "1" : "0");
    return true;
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
  case 'p':
    *pText = QLatin1String(CONST_GetBPTypeName((I32)(u & 0xFF)));
    return true;
  case 'y':
    *pText = QString::number(u & 0xFF);
    return true;
  case 'c':
    *pText = QLatin1String(STYLEIDS_GetColorName((U32)u));
    return true;
  case 'f':
    *pText = QLatin1String(STYLEIDS_GetFontName((U32)u));
    return true;
  default:
    return false;
  }
}

I64 YAPI_ToWidth(U8 Width, I64 Result) {
  switch (Width) {
  case YAPI_W_INT:
    return (I64)(U32)Result;
  case YAPI_W_I64_INT:
    return Result < 0 ? Result : (I64)(U32)Result;
  case YAPI_W_SINT:
    return (I32)Result;
  default:
    return Result;
  }
}

void YAPI_WaitForJob(I32 JobType, bool ProcessGuiEvents) {
  if (JobType != 0 && _HasDevice()) _ScheduleJobAndWait(JobType, ProcessGuiEvents);
}

I64 YAPI_Run(const YAPI_ROW& Row, const I64* paArg) {
  if ((Row.Flags & YAPI_F_MEM_GUARD) && !YAPI_CanAccessTargetMemory())
    return YAPI_ToWidth(Row.Width, -1);
  QVariant aText[YAPI_MAX_ARGS];
  I32 n = 0;
  if (!_MakeArgTexts(Row, paArg, aText, &n)) return YAPI_ToWidth(Row.Width, -1);
  if (Row.Flags & YAPI_F_RESET_FLAG) aText[n++] = QStringLiteral("false");
  I64 Result;
  if (Row.Flags & YAPI_F_STORE_FIRST) {
    ACTION_SetArgVariants(Row.Id, aText[0], aText[1], aText[2], aText[3], aText[4], aText[5],
                          aText[6], aText[7]);
    Result = ACTION_ExecuteFromScript(Row.Id);
  } else {
    Result = ACTION_ExecuteFromScript(Row.Id, aText[0], aText[1], aText[2], aText[3], aText[4],
                                      aText[5], aText[6], aText[7]);
  }
  return YAPI_ToWidth(Row.Width, _WaitAfter(Row, paArg, Result));
}

I64 YAPI::RegisterAddr(I64 sRegName) {
  const I64 aArg[] = {sRegName};
  return _Entry((size_t)(YAPI_FindRow(ID_REGISTER_ADDR) - _aRows), aArg);
}

I64 YAPI::ProfileReset() {
  return _Entry((size_t)(YAPI_FindRow(ID_PROFILE_RESET) - _aRows), nullptr);
}
