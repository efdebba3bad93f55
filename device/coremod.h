// Core: the core support module. Loads one target core support plug-in by path, exchanges
// the function tables with it, reads and checks its static core information, selects the
// analysis stores for the core and owns the register arrays and the frame register sets that
// the debugger shares with the plug-in.
//
// Procedural; no lock of its own: every function runs on the thread that holds the device
// lock. The state it publishes to the lower layers is that of core/coreif.h.
#pragma once

#include "core/coreplugin.h"
#include "core/types.h"

namespace Core {

// Loads and initialises the plug-in the block names (de-initialising a loaded one first):
// 0, or -1 after one message naming the cause, with no library left loaded.
I32 Init(const CORE_INIT_BLOCK* pBlock);
// Reconfigures the loaded plug-in for the block: 0, the plug-in's non-zero code unchanged,
// or -1 (no plug-in, no reconfigure entry, core information refused).
I32 Reconfigure(const CORE_INIT_BLOCK* pBlock);
// Releases the stores, the arrays and the plug-in: 0.
I32 Deinit();
// True between a successful Init and Deinit.
bool IsInitialized();
// The module's copy of the last block passed (zero when not initialised).
const CORE_INIT_BLOCK& GetInitBlock();

// The probe register index of a core register number, -1 when none; the core register
// number of a probe register index, -1 when none.
I32 GetProbeRegIndex(U32 CoreReg);
I32 GetCoreRegNum(U32 ProbeIndex);

// The register arrays of the current register set, one element per core register; null when
// not initialised. Statuses follow MEMCACHE_STATE (0 valid, 1 failed, 3 not read).
struct REG_ARRAYS {
  U32 NumRegs;       // registers
  U64* paValue;      // values
  U8* paStatus;      // statuses, all 3 at start
  U32* paProbeIndex; // probe register index of each register (all ones: none)
  void* paLoc;       // one 168-byte location descriptor (ELF_SYM_LOC) per register
  U64* paValue2;     // second value array
  U8* paStatus2;     // second status array, all 3 at start
};
const REG_ARRAYS* GetRegArrays();

// ---- Frame register sets ----

// The frame table: two rows (kinds) of NumFrames sets of NumRegs registers (each at least 1).
I32 InitFrameRegSets(U32 NumFrames, U32 NumRegs);
I32 FreeFrameRegSets();
// The set of a kind and frame, null out of range or without a table.
FRAME_REG_SET* GetFrameRegSet(U32 Kind, U32 Frame);
I32 AllocFrameRegSet(U32 Kind, U32 Frame);
I32 InvalidateFrameRegSet(U32 Kind, U32 Frame);
I32 SetFrameRegValue(U32 Kind, U32 Frame, U32 Reg, U64 Value, U8 Status);
// Copies Count sets of row Src into row Dst.
I32 CopyFrameRegSets(U32 Count, U32 Dst, U32 Src);
I32 ClearFrameRegSet(FRAME_REG_SET* pSet);

} // namespace Core
