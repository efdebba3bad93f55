// Internals of the core plug-in host for white-box tests: its state, the steps of selection
// and the instruction decoder hooks.
#pragma once

#include "core/coreplugin.h"
#include "core/types.h"
#include "device/corehost.h"

namespace Core {

// Application-log flags of the host's messages off the device thread, per host-log type.
enum : U32 {
  HOST_LOG_ERROR_FLAGS = 0x2044,   // error, all sinks
  HOST_LOG_WARNING_FLAGS = 0x2012, // warning, log file only
  HOST_LOG_INFO_FLAGS = 0x2041,    // information, all sinks
};

// The host's state; GUI thread.
struct CORE_HOST_STATE {
  bool Initialised;              // a plug-in is initialised through the host
  I32 CoreId;                    // the core id it was selected for; 0 none
  char acPath[PLUGIN_PATH_SIZE]; // path of the loaded plug-in; empty none
  bool UserChosePath;            // the user chose a path in the dialog since the start
};
CORE_HOST_STATE& _HostState();

// The plug-in path of a core id: the project's, the default, or the user's choice in the
// dialog (only while the ask-user flag of the session is set): 0, or -1 with the empty path.
I32 _ResolvePluginPath(I32 CoreId, char* acPath);
// The block for a core id with the resolved path: 0, or -1 when no path was found.
I32 _FillInitBlock(I32 CoreId, CORE_INIT_BLOCK* pBlock);
// 0, or -1 after the "Project Warning" message of the first fault.
I32 _CheckInitBlock(const CORE_INIT_BLOCK* pBlock);
// 0 when both paths name the same file (canonical absolute paths), else 1.
I32 _IsSamePluginPath(const char* sPath0, const char* sPath1);

// The instruction decoder hooks that the core support module consults: both forward to the
// disassembly support script while one is loaded and usable, else -1. Flag 1 asks the script
// to improve on the plug-in's answer, 0 to stand in for a missing one.
typedef int CORE_HOOK_INST_TEXT(U64 Addr, U32 Size, U32 Mode, U32 Flag, char* sText, U32 Capacity);
typedef int CORE_HOOK_INST_INFO(U64 Addr, U32 Size, U32 Mode, U32 Flag, INST_INFO* pInfo);
struct CORE_DECODER_HOOKS {
  CORE_HOOK_INST_TEXT* pfInstText; // 0 instruction text; the size or -1
  CORE_HOOK_INST_INFO* pfInstInfo; // 1 instruction information; 0 or -1
};
const CORE_DECODER_HOOKS* _GetDecoderHooks();

} // namespace Core
