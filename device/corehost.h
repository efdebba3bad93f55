// Core: the core plug-in host. Chooses the target core support plug-in of the selected
// device by its core id, builds its initialisation block, and loads, reconfigures and
// unloads it through the core support module under the device lock. The host table the
// plug-in calls back through is in device/corehost.cpp.
//
// GUI thread: the main window calls these when a device is selected, the project or the
// disassembly options change, and at quit.
#pragma once

#include "core/coreplugin.h"
#include "core/types.h"

namespace Core {

enum : U32 { PLUGIN_PATH_SIZE = 2048 }; // bytes of a plug-in path with its terminating zero

// Results of SelectPlugin.
enum : I32 {
  SELECT_FAILED = -1,      // refused, nothing loaded (or the old plug-in kept, see below)
  SELECT_LOADED = 0,       // the plug-in was loaded and initialised
  SELECT_RECONF_ASKED = 1, // the loaded plug-in answered the reconfiguration with 1
  SELECT_RECONFIGURED = 2, // the loaded plug-in was reconfigured for the core
};

// Makes the plug-in of the core id the initialised one: the same plug-in file (by canonical
// path) is reconfigured, another one replaces it. A failed check de-initialises the plug-in;
// a failed de-initialisation keeps the old one.
I32 SelectPlugin(I32 CoreId);
// Core::Init, Core::Deinit and Core::Reconfigure under the device lock, keeping the host's
// state: 0 or -1 (ReconfigurePlugin also the plug-in's own non-zero result).
I32 InitPlugin(const CORE_INIT_BLOCK* pBlock);
I32 DeinitPlugin();
I32 ReconfigurePlugin();
// Whether a plug-in is initialised through the host; the path of the plug-in the last
// selection loaded or tried to load (empty after a de-initialisation).
bool IsPluginInitialized();
const char* GetLoadedPluginPath();

// The default plug-in file of a core id (acPath holds PLUGIN_PATH_SIZE bytes): 0 with
// "<plug-ins folder>/Core/<name>.so", or -1 with the empty path when the core's family has no
// plug-in or the plug-ins folder is not known.
I32 GetPluginPath(I32 CoreId, char* acPath);

// The host table's memory read (entry 3): the program image, then the code image, then the
// target. 0, or -1.
I32 HostReadMem(U64 Addr, U32 NumBytes, void* pData);

} // namespace Core
