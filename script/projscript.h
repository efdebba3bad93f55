// PROJSCRIPT_: the project-script host. It owns the one loaded project script: reads the file,
// gives the interpreter a fixed heap, declares the script constants and registers the script
// commands before parsing, calls script functions and the project's hook functions, keeps the
// last error with its line and column, notices when the file changed on disk, checks the text
// arguments that script commands receive and generates new project files
// (projscript_hooks.cpp).
//
// GUI thread only.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "core/coreplugin.h"
#include "core/hostif.h"
#include "core/types.h"
#include "script/action_table.h"
#include "script/script.h"

enum : I32 {
  PROJSCRIPT_MAX_CALL_LEVEL = 10,      // a call finding more running is refused
  PROJSCRIPT_MAX_ARGS = 7,             // arguments of PROJSCRIPT_CallFunc
  PROJSCRIPT_WAIT_TIMEOUT_MS = 100000, // how long a load waits for running functions
  PROJSCRIPT_HOOK_BODY_SIZE = 10000,   // text buffer of the plug-in's hook-body entry
  PROJSCRIPT_FILE_OPEN_ACTION = ACTION_ID("File.Open"), // the user setting of new project files
  PROJSCRIPT_MIN_FREE_FOR_CONSTANT = 40,                // heap bytes a constant declaration needs
  PROJSCRIPT_POLL_INTERVAL_MS = 50, // a running function calls the busy function this often
  PROJSCRIPT_BUSY_NOTE_MS = 1000,   // a function running this long logs how to stop it
};

// Results of PROJSCRIPT_CallFunc and PROJSCRIPT_CallHook besides the interpreter's own.
enum : I32 {
  PROJSCRIPT_NO_CONTEXT = -1,    // no script loaded ("script interpreter not allocated")
  PROJSCRIPT_BAD_NAME = -2,      // empty name, or a hook id of 20 or more
  PROJSCRIPT_BAD_PROTOTYPE = -3, // the hook's prototype names no function
  PROJSCRIPT_HAS_ERROR = -4,     // the error flag is set ("syntax error")
  PROJSCRIPT_TOO_DEEP = -5,      // too many script functions running
  PROJSCRIPT_TOO_MANY_ARGS = -6, // more than PROJSCRIPT_MAX_ARGS arguments
};

// Hook ids: the functions with fixed names that the system calls at points of a session.
// The order is the id order; the hook table stores AfterProjectLoad second.
// clang-format off
#define PROJSCRIPT_HOOK_LIST(X) \
  X(HOOK_ON_PROJECT_LOAD, "OnProjectLoad") \
  X(HOOK_ON_STARTUP_COMPLETE, "OnStartupComplete") \
  X(HOOK_TARGET_RESET, "TargetReset") \
  X(HOOK_BEFORE_TARGET_RESET, "BeforeTargetReset") \
  X(HOOK_AFTER_TARGET_RESET, "AfterTargetReset") \
  X(HOOK_DEBUG_START, "DebugStart") \
  X(HOOK_TARGET_CONNECT, "TargetConnect") \
  X(HOOK_BEFORE_TARGET_CONNECT, "BeforeTargetConnect") \
  X(HOOK_AFTER_TARGET_CONNECT, "AfterTargetConnect") \
  X(HOOK_TARGET_DOWNLOAD, "TargetDownload") \
  X(HOOK_BEFORE_TARGET_DOWNLOAD, "BeforeTargetDownload") \
  X(HOOK_AFTER_TARGET_DOWNLOAD, "AfterTargetDownload") \
  X(HOOK_BEFORE_TARGET_DISCONNECT, "BeforeTargetDisconnect") \
  X(HOOK_AFTER_TARGET_DISCONNECT, "AfterTargetDisconnect") \
  X(HOOK_AFTER_TARGET_HALT, "AfterTargetHalt") \
  X(HOOK_BEFORE_TARGET_RESUME, "BeforeTargetResume") \
  X(HOOK_ON_SNAPSHOT_LOAD, "OnSnapshotLoad") \
  X(HOOK_ON_SNAPSHOT_SAVE, "OnSnapshotSave") \
  X(HOOK_ON_ERROR, "OnError") \
  X(HOOK_AFTER_PROJECT_LOAD, "AfterProjectLoad")
// clang-format on
#define PROJSCRIPT_HOOK_ENUMERATOR(Id, Name) Id,
enum SCRIPT_HOOK_ID : I32 { PROJSCRIPT_HOOK_LIST(PROJSCRIPT_HOOK_ENUMERATOR) HOOK_COUNT };
#undef PROJSCRIPT_HOOK_ENUMERATOR
static_assert((int)HOOK_COUNT == (int)PROJSCRIPT_NUM_HOOKS &&
                  (int)HOOK_ON_ERROR == (int)PROJSCRIPT_HOOK_ON_ERROR,
              "hook ids as the log knows them");

// One hook of the hook table.
struct SCRIPT_HOOK {
  I32 Id;               // hook id, 0 to 19
  QString sPrototype;   // "void " name " (void);"
  QString sDocHeader;   // documentation comment of generated files
  QString sDefaultBody; // body used when the core plug-in gives none; mostly empty
};

//
// Set-up
//

// Fills the hook table and installs the host's services below the script layer: the hook test
// of the log, the constant declaration of CONST_Define and the project folder of APP_.
void PROJSCRIPT_Init();
// Frees the script and removes the installed services.
void PROJSCRIPT_Exit();

//
// State
//

void PROJSCRIPT_SetFilePath(const QString& Path);
QString PROJSCRIPT_GetFilePath();
QString PROJSCRIPT_GetFileDir();
QString PROJSCRIPT_GetText();
// The error text with runs of white space reduced, one trailing "." removed, and " at line L"
// and ", column C" when known.
QString PROJSCRIPT_GetErrorText();
bool PROJSCRIPT_HasError();
void PROJSCRIPT_SetError(const QString& Text);
U32 PROJSCRIPT_GetCallLevel();
// -1 while no script function runs; the hook id or the name's hash (low 32 bits) otherwise.
I32 PROJSCRIPT_GetCurrentFuncId();
SCRIPT_CONTEXT* PROJSCRIPT_GetContext();
// Makes running script code stop and refuses further calls until the next load.
void PROJSCRIPT_SetClosing();
// Frees the script and clears every item of the state.
void PROJSCRIPT_Reset();

//
// Loading and saving
//

I32 PROJSCRIPT_Load(const QString& Text);
// Whether the text would load as a project script and its OnProjectLoad reads without error,
// checked in an interpreter of its own; the loaded script is not touched. *pWhy (may be null)
// gets the first error, "reason at line L, column C", or the empty text.
bool PROJSCRIPT_CheckText(const QString& Text, QString* pWhy);
I32 PROJSCRIPT_LoadFile(const QString& Path);
I32 PROJSCRIPT_Open(const QString& Path);
// 1 when the file had changed (reload done or refused), 0 when not.
I32 PROJSCRIPT_ReloadIfChanged();
bool PROJSCRIPT_HasFileChanged();
// Writes the text (the loaded script when empty) with CR+LF line ends through a temporary file
// renamed over the old one; 0 or -1.
I32 PROJSCRIPT_SaveFile(const QString& Path, const QString& Text);
// Declares the constants, the system variables and the colour and font ids; the count declared.
I32 PROJSCRIPT_RegisterConstants(SCRIPT_CONTEXT* pCtx);
// Registers every command of the action table that has a script entry point under its
// prototype and, when it has a legacy name, under the alias prototype. A failure logs
// "Error registering API function " and the prototype; the result is the number of failures.
I32 PROJSCRIPT_RegisterAPIFuncs(SCRIPT_CONTEXT* pCtx);
// One registration: 0, or -1 after the log line.
I32 PROJSCRIPT_RegisterAPIFunc(SCRIPT_CONTEXT* pCtx, const QString& Prototype,
                               SCRIPT_API_ENTRY* pfEntry, bool UntypedArgs);
// Records that the loaded script lacks OnProjectLoad.
void PROJSCRIPT_ReportMissingOnProjectLoad();

//
// Calls
//

// Calls a script function with up to 7 arguments (integers by value, texts as UTF-8); the
// result code of the interpreter or a PROJSCRIPT_ result; 0 without running while closing.
I32 PROJSCRIPT_CallFunc(const QString& Name, I32 FuncId, const QList<QVariant>& Args = {},
                        I64* pResult = nullptr);
// Calls a hook without arguments. PROJSCRIPT_IsHookDefined (core/hostif.h) tells whether the
// loaded script defines it; the host installs that test.
I32 PROJSCRIPT_CallHook(I32 HookId);

// What the host does while a script function runs long, at most every
// PROJSCRIPT_POLL_INTERVAL_MS: keep its window painting and offer a way to stop (null: nothing).
typedef void PROJSCRIPT_BUSY_FUNC();
void PROJSCRIPT_SetBusyFunc(PROJSCRIPT_BUSY_FUNC* pfBusy);
// Ends the running script functions at their next statement; each fails with "stopped by the
// user" at the line and column where it stopped, a hook with its name (as any failure in a
// hook). Nothing happens while none runs.
void PROJSCRIPT_StopRunningFunctions();

// True when Addr is a NUL-terminated text inside the current interpreter's heap. Otherwise
// logs the error line
//   String argument expected in command "FileLoad": 0x5 (5)
// where the command name is sFuncName without its "YAPI::" prefix and "Gen" suffix (the
// clause is left out when that leaves nothing), and returns false.
bool PROJSCRIPT_CheckStringArg(I64 Addr, const char* sFuncName);

//
// Hooks and new project files (projscript_hooks.cpp)
//

void PROJSCRIPT_InitHookTable();
const QList<SCRIPT_HOOK>& PROJSCRIPT_GetHookTable();
// The record of a hook id; null for ids of 20 or more.
const SCRIPT_HOOK* PROJSCRIPT_FindHook(I32 HookId);
// "OnProjectLoad" for 0; empty for ids of 20 or more.
QString PROJSCRIPT_GetHookName(I32 HookId);
// The text of a new project file: header, one function per hook, the settings that Commands
// hold inside OnProjectLoad and, when two hooks share a body, _SetupTarget.
QString PROJSCRIPT_BuildProjectFileText(CORE_SCRIPT_FUNC_PARAS* pParas, const QStringList& Commands,
                                        const QString& FileName);
// The header of generated files for a file name, dated by the last generation.
QString PROJSCRIPT_BuildFileHeader(const QString& FileName);
QString PROJSCRIPT_GetDialogSettingsMarker();
QString PROJSCRIPT_GetUserSettingsMarker();
