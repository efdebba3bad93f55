// Services of the upper layers that the core calls: project scripts, the application shell,
// the console window, the project and the snapshot commands.
//
// The core never includes the upper folders. Each service here answers "not available" until
// its owner installs a callback (or fills a record) at start-up; tests install doubles the
// same way. Installing null returns a service to its "not available" answer.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

#include "core/types.h"

//
// Project scripts
//

enum {
  PROJSCRIPT_NUM_HOOKS = 20,     // hook ids are below this
  PROJSCRIPT_HOOK_ON_ERROR = 18, // OnError, run for errors logged on the GUI thread
};

// True when the loaded project script defines the hook function of that id.
typedef bool PROJSCRIPT_IS_HOOK_DEFINED_FUNC(U32 Hook);
void PROJSCRIPT_SetIsHookDefinedFunc(PROJSCRIPT_IS_HOOK_DEFINED_FUNC* pfIsHookDefined);
// False while no project script is loaded.
bool PROJSCRIPT_IsHookDefined(U32 Hook);

//
// Application shell
//

// Records the calling thread as the GUI thread; called by the program entry.
void APP_SetGuiThread();
// True on the thread recorded by APP_SetGuiThread; false on every thread until then.
bool APP_IsGuiThread();

// The command-line record: every text empty and the flag false when not given.
struct CMD_LINE_PARAS {
  QString sDevice;           // option device
  QString sHostIF;           // probe connection, "USB" or "IP"
  QString sHostIFArg;        // probe serial number or network address
  QString sTargetIF;         // target interface name
  QString sSpeed;            // target interface speed
  QString sProgramFile;      // program file to open
  QString sProjectFile;      // project file
  QString sLogFile;          // application log file
  QString sLogInterval;      // the application log's write threshold in bytes, as given
  QString sYelkinScriptFile; // probe script file
  QString sJTAGConfig;       // JTAG chain configuration
  QString sTimestampLogFile; // trace time-stamp log file
  bool bDebug = false;       // option debug: log lines also go to standard output
};

// Replaces the process-wide record; the program entry calls it once, before other threads run.
void APP_SetCmdLine(const CMD_LINE_PARAS& Paras);
const CMD_LINE_PARAS& APP_GetCmdLine();
// Longest log file path in UTF-8 bytes; a longer one is refused, never cut.
enum { APP_MAX_LOG_FILE_PATH = 2047 };
// The log file path of the record as UTF-8, or null when none was given.
const char* APP_GetLogFilePath();
// The same for the trace time-stamp log file.
const char* APP_GetTimestampLogFilePath();

//
// Console window
//

// Message classes of the console window; they select the colour of a line.
enum {
  CONSOLE_CLASS_STANDARD = -1,
  CONSOLE_CLASS_INFO = 12,
  CONSOLE_CLASS_WARNING = 13,
  CONSOLE_CLASS_ERROR = 14,
  CONSOLE_CLASS_SCRIPT = 15,
  CONSOLE_CLASS_PROBE = 16,
};

// Appends a line to the console window; must be callable from any thread.
typedef void CONSOLE_ADD_TEXT_FUNC(const QString& Text, I32 Class);
// The console window installs its sink at the end of its construction: the console is present.
void CONSOLE_SetAddTextFunc(CONSOLE_ADD_TEXT_FUNC* pfAddText);
bool CONSOLE_IsPresent();
// Does nothing while no console is present.
void CONSOLE_AddText(const QString& Text, I32 Class);

//
// Project
//

// Runs the project script's OnError hook with the arguments; returns the call's result code.
typedef I32 PROJECT_RUN_ON_ERROR_HOOK_FUNC(const QVariantList& Args, QVariant* pResult);
void PROJECT_SetRunOnErrorHookFunc(PROJECT_RUN_ON_ERROR_HOOK_FUNC* pfRunOnErrorHook);
// -1 while no project layer is installed.
I32 PROJECT_RunOnErrorHook(const QVariantList& Args, QVariant* pResult);

//
// Snapshot commands
//

enum { SNAPSHOT_ERROR_TEXT_SIZE = 512 };
// Message of the failing section writer or reader of the running save or load.
extern char SNAPSHOT_ErrorText[SNAPSHOT_ERROR_TEXT_SIZE];
// Copies the text into SNAPSHOT_ErrorText, cut to fit.
void SNAPSHOT_SetErrorText(const char* sText);

// Advances the progress of the running save or load by a number of bytes; returns 0.
typedef I32 SNAPSHOT_REPORT_PROGRESS_FUNC(U64 NumBytes);
void SNAPSHOT_SetReportProgressFunc(SNAPSHOT_REPORT_PROGRESS_FUNC* pfReportProgress);
// 0, and nothing happens, while no snapshot module is installed.
I32 SNAPSHOT_ReportProgress(U64 NumBytes);

// True while a snapshot file is being loaded: the loader sets it before it reads the file and
// clears it when it is done; readers of the stores it restores hold off meanwhile. False while
// no loader runs. GUI thread.
void SNAPSHOT_SetLoadInProgress(bool InProgress);
bool SNAPSHOT_IsLoadInProgress();

//
// Core plug-in host services: the project's plug-in path, the file dialog, the disassembly
// support script (core/hostif_plugin.cpp)
//

// The project's target core support plug-in path; empty when none. The project keeps it as its
// core plug-in file and installs the accessors (null: none); the core plug-in host reads,
// clears and sets it. GUI thread.
struct PROJECT_CORE_PLUGIN_FUNCS {
  QString (*pfGet)();                  // the path
  void (*pfSet)(const QString& sPath); // replaces it
};
void PROJECT_SetCorePluginFuncs(const PROJECT_CORE_PLUGIN_FUNCS* pFuncs); // kept by pointer
// Nothing happens while no project is installed.
void PROJECT_SetCorePluginPath(const QString& sPath);
// Empty while no project is installed.
QString PROJECT_GetCorePluginPath();

// A modal file selection dialog (title, message text, icon name, path line): true with the
// confirmed path in *pPath, false when cancelled. Installed by the source viewer.
typedef bool FILEDLG_SELECT_FUNC(const QString& Title, const QString& Text, const QString& Icon,
                                 QString* pPath);
void FILEDLG_SetSelectFunc(FILEDLG_SELECT_FUNC* pfSelect);
// Without a dialog installed (headless): cancelled.
bool FILEDLG_Select(const QString& Title, const QString& Text, const QString& Icon, QString* pPath);

struct INST_INFO;
// The loaded disassembly support script, as plug-in scripting installs it.
struct DASMSCRIPT_FUNCS {
  // Whether the script is usable.
  bool (*pfIsValid)();
  // "printInstAsm": the instruction text of the bytes at the address.
  I32 (*pfPrintInstAsm)(U64 Addr, U32 Size, U32 Mode, U32 Flag, char* sText, U32 Capacity);
  // "getInstInfo": the instruction information of the bytes at the address.
  I32 (*pfGetInstInfo)(U64 Addr, U32 Size, U32 Mode, U32 Flag, INST_INFO* pInfo);
  // The script's file; null or empty: not known.
  QString (*pfGetFilePath)();
};
// Installs the record (kept by pointer) while exactly one such script is loaded; null: none.
void DASMSCRIPT_Set(const DASMSCRIPT_FUNCS* pScript);
// A script is loaded and usable.
bool DASMSCRIPT_IsActive();
// The file of the loaded, usable script; empty without one.
QString DASMSCRIPT_GetFilePath();
// The script's calls; without a script: -1 and the error "disassembly support plugin not
// loaded".
I32 DASMSCRIPT_PrintInstAsm(U64 Addr, U32 Size, U32 Mode, U32 Flag, char* sText, U32 Capacity);
I32 DASMSCRIPT_GetInstInfo(U64 Addr, U32 Size, U32 Mode, U32 Flag, INST_INFO* pInfo);
