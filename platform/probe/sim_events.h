// SIMEV_: the code breakpoints, data events and trace events of a board, and their matching.
// Nothing here touches the emulator; the board's hooks ask.
#pragma once

#include <vector>

#include "core/types.h"
#include "platform/probe/yelkin_probe.h"

// One code breakpoint.
struct SIMEV_BP {
  U32 Handle;   // handle given to the caller, from 1
  U32 Addr;     // instruction address (bit 0 clear)
  U32 Type;     // requested type flags
  U32 ImpFlags; // YELKINARM_BP_IMP_*
  U32 HitCount; // halts caused
};

// One data event: the caller's record with the stored address mask.
struct SIMEV_DE {
  U32 Handle;              // handle, from 1
  U32 Unit;                // comparator used
  YELKINARM_DATA_EVENT Ev; // as set, AddrMask widened for half-word and word events
};

// One trace event.
struct SIMEV_TE {
  U32 Handle; // handle, from 1
  U8 Op;      // YELKIN_STRACE_OP_*
  U64 Addr;   // instruction address
};

struct SIMEV {
  std::vector<SIMEV_BP> aBp; // code breakpoints
  U64 BpBloom;               // bit (Addr >> 1) & 63 set for every breakpoint address
  U32 BpGen;                 // changes with every change of the breakpoints
  U32 NextBpHandle;          // next breakpoint handle
  std::vector<SIMEV_DE> aDe; // data events
  U32 NextDeHandle;          // next data event handle
  std::vector<SIMEV_TE> aTe; // trace events
  U32 NextTeHandle;          // next trace event handle
};

void SIMEV_Init(SIMEV* p);

// Code breakpoints.
inline bool SIMEV_MayHaveBp(const SIMEV* p, U32 Addr) {
  return (p->BpBloom >> ((Addr >> 1) & 63)) & 1;
}
SIMEV_BP* SIMEV_FindBp(SIMEV* p, U32 Addr);
SIMEV_BP* SIMEV_FindBpByHandle(SIMEV* p, U32 Handle);
U32 SIMEV_AddBp(SIMEV* p, U32 Addr, U32 Type, U32 ImpFlags);
bool SIMEV_RemoveBp(SIMEV* p, U32 Handle); // false when the handle is unknown
void SIMEV_RemoveAllBps(SIMEV* p);
int SIMEV_CountHwBps(const SIMEV* p);
void SIMEV_FillBpInfo(const SIMEV_BP& Bp, YELKINARM_BP_INFO* pInfo);

// Data events. SIMEV_AddDe returns the handle, or 0 when all NumUnits are in use.
U32 SIMEV_AddDe(SIMEV* p, const YELKINARM_DATA_EVENT& Ev, int NumUnits);
bool SIMEV_RemoveDe(SIMEV* p, U32 Handle);
void SIMEV_FillWpInfo(const SIMEV_DE& De, YELKINARM_WP_INFO* pInfo);
// The first data event that an access of Size bytes at Addr matches; Value is compared only
// when HasValue. Null when none.
const SIMEV_DE* SIMEV_MatchDe(const SIMEV* p, U32 Addr, U32 Size, bool Write, U32 Value,
                              bool HasValue);

// Trace events.
U32 SIMEV_AddTe(SIMEV* p, U8 Op, U64 Addr);
bool SIMEV_RemoveTe(SIMEV* p, U32 Handle);
