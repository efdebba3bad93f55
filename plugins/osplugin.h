// The native RTOS plug-in host: loads one plug-in library (slot 1), exchanges PLUGIN_API and
// DEBUGGER_API with it and forwards the debug-session events, the RTOS window's updates and
// the task-register requests. Result and progress lines go to the log file only; load errors
// are warnings.
//
// GUI thread only.
#pragma once

#include <QString>
#include <QVariantList>

#include "core/types.h"
#include "plugins/osplugin_abi.h"

// The slot of the RTOS plug-in.
constexpr int OSPLUGIN_SLOT_RTOS = 1;

// Load error texts, as the user reads them.
#define OSPLUGIN_ERR_NOT_LOADED "Plugin libary was not found or could not be loaded"
#define OSPLUGIN_ERR_EXPORTS "Plugin does not provide all required functions"
#define OSPLUGIN_ERR_NAME "Plugin does not provide a valid name"
#define OSPLUGIN_ERR_API "Plugin does not provide required API structure"

bool OSPLUGIN_Load(const QString& LibPath);
bool OSPLUGIN_Unload(int Slot);
// Unloads the RTOS plug-in and forgets every slot's entries; true.
bool OSPLUGIN_Exit();
QString OSPLUGIN_GetName();
QString OSPLUGIN_GetPath();
QString OSPLUGIN_GetError();
bool OSPLUGIN_IsLoaded();
int OSPLUGIN_GetVersion();

// The debug-session entries: OnDebugStart reaches the plug-in once per session (0 when the
// session already started), OnDebugEnd always and re-arms it; -1 without the entry.
int OSPLUGIN_OnDebugStart();
int OSPLUGIN_OnDebugEnd();
// Re-arms OnDebugStart without calling the plug-in: a new program was downloaded, so the next
// start of the session reaches the plug-in again.
void OSPLUGIN_RearmDebugStart();
// -1 without the entry or while the main window closes (DEVSESSION_IsAppExiting).
int OSPLUGIN_OnUpdate(U32 Param);
// A task's registers: Values holds NumRegs 8-byte values (zeroed), States one byte each
// (preset 3); sRegNames the comma-joined core register names. -1 without the entry.
int OSPLUGIN_GetTaskRegs(U32 TaskId, void* pValues, U8* pStates, const char* sRegNames,
                         int NumRegs);
int OSPLUGIN_GetTaskRegsV2(U32 TaskId, void* pValues, U8* pStates, const char* sRegNames,
                           int NumRegs);
// The 64-byte register description block handed to the task-register entries; the core
// support plug-in fills it before each call.
U8* OSPLUGIN_GetRegDescBlock();
// The loaded plug-in's table and the host's, as the plug-in sees them.
const PLUGIN_API* OSPLUGIN_GetPluginAPI();
const DEBUGGER_API* OSPLUGIN_GetDebuggerAPI();

// The initialisation entry, which the main window calls after a load: true with its result
// in *pResult, false when there is none.
bool OSPLUGIN_CallInit(int* pResult);

// Stand-in entries for the main-window tests: fills the same PLUGIN_API entries a library
// fills and marks the slot loaded; null unloads.
struct OSPLUGIN_HOST {
  int (*pfOnInit)();
  int (*pfOnDebugStart)();
  int (*pfOnDebugEnd)();
};
void OSPLUGIN_SetHost(const OSPLUGIN_HOST* pHost);

// The RTOS window as the list-view entries of DEBUGGER_API address it; installed by the
// window (null: there is none). Rows and columns outside the table are the window's to refuse.
struct OSPLUGIN_LISTVIEW {
  U32 (*pfGetHandle)();
  void (*pfExecCommand)(const QString& Command, const QVariantList& Args);
  void (*pfClear)();
  QString (*pfGetCellText)(int Row, int Column);
  int (*pfGetColumnCount)();
  int (*pfGetColumnIndex)(const QString& Name); // letter case ignored; -1
  int (*pfGetRowCount)();
};
void OSPLUGIN_SetListView(const OSPLUGIN_LISTVIEW* pView);
