// Internals of the core support module for white-box tests: the module state, the checks
// and steps of loading, and the host table handed to the plug-in.
#pragma once

#include <vector>

#include "core/coreplugin.h"
#include "device/corehost_priv.h"
#include "device/coremod.h"
#include "elf/elfp_loc.h"

class QLibrary;

namespace Core {

// Frames per row of the frame table the stores are selected with.
enum { CORE_NUM_FRAMES = 64 };

// The arrays one set of the frame table owns once allocated.
struct FRAME_SLOT {
  std::vector<U64> aValue;       // the set's paValue
  std::vector<U8> aStatus;       // the set's paStatus
  std::vector<ELF_SYM_LOC> aLoc; // the set's paLoc
};

// One row of the frame table. The sets lie side by side, since the plug-in walks a row from
// its first set (host entry 5).
struct FRAME_ROW {
  std::vector<FRAME_REG_SET> aSet; // what the unwinder and the plug-in see, one per frame
  std::vector<FRAME_SLOT> aSlot;   // the arrays of each set
};

// The module state; one per process, used under the device lock.
struct CORE_MOD_STATE {
  bool Initialised;                           // Init succeeded, no Deinit since
  QLibrary* pLib;                             // the loaded library, null when none
  CORE_PLUGIN_GET_API_FUNC* pfGetAPI;         // the four exports
  CORE_PLUGIN_SET_API_FUNC* pfSetAPI;         //
  CORE_PLUGIN_GET_VERSION_FUNC* pfGetVersion; //
  CORE_PLUGIN_GET_NAME_FUNC* pfGetName;       //
  CORE_PLUGIN_API API;                        // the plug-in's table
  CORE_INIT_BLOCK Block;                      // copy of the last block passed
  CORE_HOST_LOG* pfLog;                       // the module's log (host entry 7); null: none
  const CORE_HOST_API* pHost;                 // the host table handed to the plug-in
  const CORE_DECODER_HOOKS* pHooks;           // the decoder hooks while initialised; null none
  std::vector<U64> aRegValue, aRegValue2;     // register arrays, one per core register
  std::vector<U8> aRegStatus, aRegStatus2;    //
  std::vector<U32> aRegProbeIndex;            //
  std::vector<ELF_SYM_LOC> aRegLoc;           //
  REG_ARRAYS RegArrays;                       // pointers into the arrays above
  std::vector<I32> aRegToProbe;               // core register number -> probe index or -1
  std::vector<I32> aProbeToReg;               // probe index -> core register number or -1
  U32 NumFrames;                              // frames per row of the frame table; 0: none
  U32 NumFrameRegs;                           // registers per frame set
  FRAME_ROW aFrames[2];                       // the two rows
};
CORE_MOD_STATE& _State();

// Tests of the static core information in order: 0, or -1 after the first failure's message.
I32 _CheckCoreInfo(const CORE_INFO& Info);
// Builds the register index map and its inverse from entry 17: 0, or -1.
I32 _BuildRegIndexMap();

// The host table (entries 0 to 8) the module hands the plug-in.
const CORE_HOST_API* _GetHostAPI();

// The loader log (the application's C log by default); null restores the default.
typedef I32 LOADER_LOG_FUNC(const char* sText, U32 Flags);
void _SetLoaderLog(LOADER_LOG_FUNC* pfLog);

// Host entry 7 on its own: a device log event on the device thread, else the application log.
int HostLog(const char* sText, int Type);

} // namespace Core
