// Internals shared by the main window's debug session commands (CMainWindow_debug.cpp), its
// reactions to target events (CMainWindow_events.cpp) and its split buttons
// (CMainWindow.cpp): the device, the status line, the core plug-in's notifications and the
// table of the connect and reset modes.
#pragma once

#include "app/cmdframe.h"
#include "core/coreif.h"
#include "core/coreplugin.h"
#include "core/msg.h"
#include "device/CDevice.h"
#include "gui/widgets/CStatusBar.h"
#include "script/action_table.h"
#include "script/projscript.h"

// The reset before the download of CM_DOWNLOAD_RESET; no script constant names it.
enum : int { RM_RESET_ONLY = 3 };
// Target.SetEndianess, which a big-endian program file runs.
enum : int { ID_TARGET_SET_ENDIANESS = ACTION_ID("Target.SetEndianess") };
// Recorded paths are cut here.
enum : int { MAINWIN_PATH_MAX_LEN = 2047 };
// The answers of the main window's questions.
enum : int { ANSWER_NO = 0, ANSWER_YES = 1, ANSWER_CANCEL = 2 };

// The core plug-in's notification entries 33 to 37, as indices into apfNotify.
enum CORE_NOTIFY : int {
  NOTIFY_AFTER_CONNECT = 0,
  NOTIFY_BEFORE_DISCONNECT = 1,
  NOTIFY_AFTER_RESET = 2,
  NOTIFY_AFTER_DOWNLOAD = 2, // the reset's entry also tells of AfterTargetDownload
  NOTIFY_AFTER_HALT = 3,
  NOTIFY_BEFORE_RESUME = 4,
};

// A connect or reset mode: its value, its script constant and its menu entry (the mode action
// of the split button).
struct MAINWIN_MODE_ROW {
  int Mode;
  const char* sConstant;
  const char* sAction;
};
// By mode value.
inline constexpr MAINWIN_MODE_ROW MAINWIN_aConnectModes[] = {
    {0, "CM_DOWNLOAD_RESET", "actionDebugDownloadReset"},
    {1, "CM_ATTACH", "actionDebugAttach"},
    {2, "CM_ATTACH_HALT", "actionDebugAttachHalt"},
};
inline constexpr MAINWIN_MODE_ROW MAINWIN_aResetModes[] = {
    {0, "RM_RESET_HALT", "actionDebugResetHalt"},
    {1, "RM_BREAK_AT_SYMBOL", "actionDebugResetBreakAtSymbol"},
    {2, "RM_RESET_AND_RUN", "actionDebugResetRun"},
};
enum : int { MAINWIN_NUM_MODES = 3 };

inline CDevice* MAINWIN_Device() {
  return CDevice::GetIfCreated();
}

// OnProjectLoad runs: program files are opened, not yet announced.
inline bool MAINWIN_IsOnProjectLoadRunning() {
  return PROJSCRIPT_GetCurrentFuncId() == HOOK_ON_PROJECT_LOAD;
}

inline bool MAINWIN_IsConnected() {
  const CDevice* pDevice = MAINWIN_Device();
  return pDevice != nullptr && pDevice->IsConnected();
}

// The status bar's message, when the bar exists.
inline void MAINWIN_SetStatusText(const QString& Text) {
  if (CStatusBar* pBar = CStatusBar::GetIfCreated()) pBar->SetStatusMessage(Text);
}

inline void MAINWIN_SetStatus(MSG_ID Msg) {
  MAINWIN_SetStatusText(CMDFRAME_Text(Msg));
}

// Tells the core plug-in, through its optional entry, whether the project defines the hook.
inline void MAINWIN_NotifyCorePlugin(CORE_NOTIFY Entry, int HookId) {
  const CORE_PLUGIN_API* pAPI = Core::GetPluginAPI();
  if (pAPI == nullptr || pAPI->apfNotify[Entry] == nullptr) return;
  pAPI->apfNotify[Entry](PROJSCRIPT_IsHookDefined((U32)HookId) ? 1 : 0);
}
